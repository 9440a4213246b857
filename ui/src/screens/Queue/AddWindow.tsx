import { useState } from 'react';
import { api, type LoadStatus, type Site } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  ActionNotice,
  Field,
  Loaded,
  Modal,
  SaveButton,
  Select,
  sameForm,
  useAction,
  told,
  NO_CHOICE,
  useDraft,
  useLoads,
  useSaveThenClose,
} from '../../frame';
import { useLang } from '../../i18n';
import { INTENTS, TYPES, hasLine, label } from './queue';

// What the add window sends. A site of none is the first site of the list.
export interface AddChoice {
  siteId: number | null;
  type: string;
  intent: string;
  templateId: number | null;
  lines: string;
}

export const FIRST_CHOICE: AddChoice = {
  siteId: null,
  type: 'general',
  intent: 'informational',
  templateId: null,
  lines: '',
};

// The window that adds briefs from typed lines. It opens with the choices of the last add
// (`start`); anything changed since is work of the user's until it is added, and closing asks
// before it is dropped. Which site is the first is known only once the site list has arrived:
// until then the window says it loads and adds nothing.
export function AddWindow({
  sites,
  sitesLoad,
  start,
  onAdded,
  onClose,
}: {
  sites: Site[];
  sitesLoad: LoadStatus;
  start: AddChoice;
  // The choices sent, the lines emptied: what the next opening starts from.
  onAdded: (sent: AddChoice) => void;
  onClose: () => void;
}) {
  const { t } = useLang();
  const load = useLoads(sitesLoad);
  const siteOf = (c: AddChoice) => c.siteId ?? sites[0]?.id ?? null;
  // A site of none and the first site are the same choice.
  const draft = useDraft(start, {
    name: 'queue-add',
    same: (a, b) => sameForm({ ...a, siteId: siteOf(a) }, { ...b, siteId: siteOf(b) }),
  });
  const { form } = draft;
  const site = siteOf(form);
  const close = draft.drop;

  // The choices of the last add stored, for the next opening.
  const [added, setAdded] = useState(start);
  const siteName = sites.find((s) => s.id === site)?.name ?? '';
  const addLeft = {
    scope: NO_CHOICE,
    what: told('The briefs for {site} were not added', site ?? '', { site: siteName }),
    stale: null,
  };
  const add = useAction(
    draft.sending(async (sent) => {
      const siteId = siteOf(sent);
      if (siteId === null) throw new Error('Connect a site first.');
      await api.addBriefs({
        siteId,
        lines: sent.lines,
        articleType: sent.type,
        contentIntent: sent.intent,
        schedule: true,
        templateId: sent.templateId,
      });
      setAdded({ ...sent, lines: '' });
      return true;
    }),
    // A second add of the same lines would queue them twice: it is refused in words.
    addLeft,
  );
  const onAdd = useSaveThenClose(add, draft.dirty, () => onAdded(added));

  const choose = <K extends keyof AddChoice>(key: K, value: AddChoice[K]) => draft.set(key, value);

  return (
    <Modal title={t('Add keywords')} onClose={() => close(onClose)}>
      <Loaded load={load}>
        <div className="field-row">
          <Field label={t('Site')}>
            <Select
              value={site === null ? '' : String(site)}
              options={sites.map((s) => ({ value: String(s.id), label: s.name }))}
              onChange={(id) => {
                if (String(site) === id) return;
                choose('siteId', Number(id));
                choose('templateId', null);
              }}
            />
          </Field>
          <Field label={t('Type')}>
            <select value={form.type} onChange={(e) => choose('type', e.target.value)}>
              {TYPES.map((v) => (
                <option key={v} value={v}>
                  {t(v)}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <div className="field-row">
          <Field label={t('Article template')}>
            <TemplatePicker
              siteId={site}
              value={form.templateId}
              onChange={(id) => choose('templateId', id)}
            />
          </Field>
          <Field label={t('Intent')}>
            <select value={form.intent} onChange={(e) => choose('intent', e.target.value)}>
              {INTENTS.map((v) => (
                <option key={v} value={v}>
                  {t(label(v))}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <Field
          label={t('One per line: keyword or keyword | title')}
          hint={t(
            'Publish dates are planned automatically (articles per day, excluded days). For clusters use Topics.',
          )}
        >
          <textarea
            rows={8}
            value={form.lines}
            placeholder={t('One per line: keyword or keyword | title')}
            onChange={(e) => choose('lines', e.target.value)}
          />
        </Field>
      </Loaded>
      <div className="button-row end modal-footer">
        <button type="button" className="button" onClick={() => close(onClose)}>
          {t('Cancel')}
        </button>
        <SaveButton
          action={add}
          disabled={load.status !== 'ready' || !hasLine(form.lines)}
          onClick={onAdd}
        >
          {t('Add to queue')}
        </SaveButton>
      </div>
      <ActionNotice action={add} />
    </Modal>
  );
}
