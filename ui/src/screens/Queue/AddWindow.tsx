import { useState } from 'react';
import { api, type Site } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  Modal,
  Select,
  sameForm,
  useAction,
  useUnsavedChanges,
  told,
  NO_CHOICE,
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
// before it is dropped.
export function AddWindow({
  sites,
  start,
  onAdded,
  onClose,
}: {
  sites: Site[];
  start: AddChoice;
  // The choices sent, the lines emptied: what the next opening starts from.
  onAdded: (sent: AddChoice) => void;
  onClose: () => void;
}) {
  const { t } = useLang();
  const [form, setForm] = useState(start);
  const siteOf = (c: AddChoice) => c.siteId ?? sites[0]?.id ?? null;
  const site = siteOf(form);
  const close = useUnsavedChanges(
    !sameForm({ ...form, siteId: site }, { ...start, siteId: siteOf(start) }),
  );

  const addLeft = { scope: NO_CHOICE, what: told('The briefs were not added'), stale: null };
  const add = useAction(async () => {
    if (site === null) throw new Error('Connect a site first.');
    await api.addBriefs({
      siteId: site,
      lines: form.lines,
      articleType: form.type,
      contentIntent: form.intent,
      schedule: true,
      templateId: form.templateId,
    });
    onAdded({ ...form, lines: '' });
  }, addLeft);

  const choose = <K extends keyof AddChoice>(key: K, value: AddChoice[K]) =>
    setForm((f) => ({ ...f, [key]: value }));

  return (
    <Modal title={t('Add keywords')} onClose={() => close(onClose)}>
      <div className="field-row">
        <Field label={t('Site')}>
          <Select
            value={site === null ? '' : String(site)}
            options={sites.map((s) => ({ value: String(s.id), label: s.name }))}
            onChange={(id) =>
              setForm((f) =>
                String(siteOf(f)) === id ? f : { ...f, siteId: Number(id), templateId: null },
              )
            }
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
      <div className="button-row end modal-footer">
        <button type="button" className="button" onClick={() => close(onClose)}>
          {t('Cancel')}
        </button>
        <ActionButton
          action={add}
          className="button primary"
          disabled={!hasLine(form.lines)}
          onClick={() => void add.run()}
        >
          {t('Add to queue')}
        </ActionButton>
      </div>
      <ActionNotice action={add} />
    </Modal>
  );
}
