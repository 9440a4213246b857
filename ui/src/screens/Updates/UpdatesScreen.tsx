import {
  NO_CHOICE,
  Notice,
  Page,
  told,
  useAction,
  useFocusBack,
  type ScreenProps,
} from '../../frame';
import { useLang } from '../../i18n';

export function UpdatesScreen({ updaterState: u }: ScreenProps) {
  const { t } = useLang();
  const busy = u.status === 'downloading' || u.status === 'installing';
  // The button waits, disabled, for the install; a refused one gives it the focus back.
  const focusBack = useFocusBack();
  // Its failure shows beside the button; once the user has left Updates, wherever they are.
  const install = useAction(
    () =>
      u.install().then((error) => {
        if (error !== null) throw new Error(error);
        return true;
      }),
    {
      scope: NO_CHOICE,
      what: told('The update to version {v} was not installed', 'update', { v: u.version ?? '' }),
      stale: null,
    },
  );
  let action = t('Update and restart');
  if (u.status === 'downloading') action = `${t('Downloading')} ${u.progress}%`;
  else if (u.status === 'installing') action = t('Installing…');

  let state: string;
  if (u.status === 'checking') state = t('Checking…');
  else if (u.lastChecked && u.status !== 'error') state = t('Quillory is up to date.');
  else state = t('Updates are checked automatically.');

  return (
    <Page title={t('Updates')}>
      <div className="card updates">
        {u.version ? (
          <>
            <p className="update-version">{t('Version {v} is available.', { v: u.version })}</p>
            {u.notes !== '' && <p className="update-notes">{u.notes}</p>}
            <button
              type="button"
              className="button primary"
              disabled={busy}
              onClick={(e) => {
                focusBack(e.currentTarget);
                void install.run();
              }}
            >
              {action}
            </button>
            {/* A refused package says why, beside the button that asked for it. */}
            {u.failed === 'install' && u.status === 'error' && (
              <div className="action-notice">
                <Notice text={`✗ ${t(u.error || '?')}`} />
              </div>
            )}
          </>
        ) : (
          <p>{state}</p>
        )}
        {u.status === 'error' && u.failed !== 'install' && (
          <p className="muted small">{t('Could not check for updates right now.')}</p>
        )}
        <div>
          <button
            type="button"
            className="button"
            disabled={u.status === 'checking'}
            onClick={() => void u.checkNow()}
          >
            {t('Check for updates')}
          </button>
        </div>
      </div>
    </Page>
  );
}
