export { StatusBadge, ScoreBadge, statusColour, scoreColour } from './badges';
export { DialogHost, askConfirm, askText } from './dialogs';
export {
  DATE_LOCALE,
  LOCALES,
  formatDateTime,
  formatNumber,
  formatPrice,
  languageName,
  splitLines,
  parseJsonOr,
} from './format';
export {
  Page,
  EmptyState,
  Field,
  Loaded,
  Notice,
  Tabs,
  focusFirstInvalid,
  useActionNotices,
  type ActionNotices,
} from './layout';
export {
  LOAD_PATIENCE_MS,
  SaveButton,
  kept,
  sameForm,
  useDraft,
  useForm,
  useFormIn,
  useLoads,
  useMounted,
  useSaveThenClose,
  usePatience,
  useStored,
  type Draft,
  type Form,
  type FormIn,
  type LoadState,
  type Stored,
} from './form';
export {
  ActionButton,
  ActionNotice,
  NO_CHOICE,
  STORES_NOTHING,
  actedOn,
  pending,
  useAction,
  type Action,
  type ActionOptions,
  type Choice,
} from './action';
export {
  told,
  toldText,
  words,
  type RecordId,
  type Told,
  type ToldParams,
  type Words,
} from './elsewhere';
export { focusMain, useFocusBack, useRowFocus } from './focus';
export { Modal } from './Modal';
export { Opening } from './Opening';
export { Select, shownValue, type SelectOption } from './Select';
export { MoreMenu, type MoreAction } from './MoreMenu';
export { announce, useAnnounce } from './live';
export { useGo } from './navigation';
export {
  DISCARD_QUESTION,
  leaveUnsaved,
  settleFields,
  useLeaveUnsaved,
  useSubView,
  useUnsavedChanges,
} from './unsaved';
export { SitePicker, chosenSite, type SiteRef } from './SitePicker';
export type { ScreenProps } from './screen';
export { sidebarItems, type ScreenId, type SidebarId, type SidebarItem } from './sidebarItems';
export { useUpdaterState, Updater, type UpdaterState, type UpdateSnapshot } from './updater';
