import { useRef, useState } from 'react';
import { api, type BriefDetail, type TemplateAssignment } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  ActionNotice,
  Field,
  Modal,
  SaveButton,
  formatDateTime,
  parseJsonOr,
  settleFields,
  useAction,
  told,
  useForm,
  useSaveThenClose,
} from '../../frame';
import { useLang } from '../../i18n';
import { BriefProgress } from './BriefProgress';
import { keywordList, keywordText } from './queue';

interface BriefContent {
  instructions?: string;
  template_data?: Record<string, string>;
  [key: string]: unknown;
}

function sourceHint(assignment: TemplateAssignment | null): string {
  if (!assignment) return 'No template matches — the writer uses its standard structure.';
  if (assignment.source === 'brief') return 'Chosen for this article';
  if (assignment.source === 'topic') return "From the topic's default";
  return 'Matched automatically by search intent';
}

interface BriefForm {
  title: string;
  focus: string;
  keywords: string;
  content: BriefContent;
}

// One brief, edited locally until "Save"; the template choice is stored at once.
export function BriefWindow({
  detail,
  initialAssignment,
  onSaved,
  onClose,
}: {
  detail: BriefDetail;
  initialAssignment: TemplateAssignment | null;
  // Saved: the screen says so and closes the window.
  onSaved: () => void;
  onClose: () => void;
}) {
  const { t } = useLang();
  const brief = detail.brief;
  // The template choice is stored at once; the rest waits for "Save".
  const [opened] = useState<BriefForm>(() => ({
    title: brief.title,
    focus: brief.focus_keyword,
    keywords: keywordText(brief.secondary_keywords),
    content: parseJsonOr<BriefContent>(brief.brief_content as string, {}),
  }));
  const edited = useForm(() => Promise.resolve(opened), [brief.id], { name: 'brief', opened });
  const { title, focus, keywords, content } = edited.form ?? opened;
  const set = <K extends keyof BriefForm>(key: K, value: BriefForm[K]) => edited.set(key, value);
  const setContent = (change: (c: BriefContent) => BriefContent) =>
    edited.setForm((f) => ({ ...f, content: change(f.content) }));
  const [templateId, setTemplateId] = useState<number | null>(
    (brief.template_id as number | null) ?? null,
  );
  const [assignment, setAssignment] = useState(initialAssignment);
  const close = edited.guard;

  const fields = parseJsonOr<{ key: string; label: string }[]>(assignment?.template.fields, []);
  const data = content.template_data ?? {};

  const picker = useRef<HTMLDivElement>(null);
  // The picker shows the choice while it is stored, and the stored one again if that failed.
  const assignLeft = {
    scope: brief.id,
    what: told('The template of the brief "{title}" was not changed', brief.id, {
      title: brief.title,
    }),
    stale: null,
  };
  const assign = useAction(async (id: number | null) => {
    await api.assignTemplate({ scope: 'brief', ids: [brief.id], templateId: id });
    return api.templateForBrief({ briefId: brief.id });
  }, assignLeft);
  const chooseTemplate = async (id: number | null) => {
    const before = templateId;
    setTemplateId(id);
    const applied = await assign.run(id);
    if (applied === undefined) return setTemplateId(before);
    setAssignment(applied);
    // Stored: no work of the user's is left in the picker.
    if (picker.current) settleFields(picker.current);
  };

  // A failed save keeps the window open with the edits; a press during a save is sent after it.
  const saveLeft = {
    scope: brief.id,
    what: told('The brief "{title}" was not saved', brief.id, { title: brief.title }),
    stale: null,
  };
  const save = useAction(
    edited.saving(async (sent) => {
      await api.updateBrief({
        id: brief.id,
        title: sent.title,
        focusKeyword: sent.focus,
        secondaryKeywords: keywordList(sent.keywords),
        instructions: sent.content.instructions ?? '',
      });
      if (fields.length > 0)
        await api.setTemplateData({ briefId: brief.id, data: sent.content.template_data ?? {} });
      return true;
    }),
    { ...saveLeft, whileBusy: 'queue' },
  );
  const onSave = useSaveThenClose(save, edited.dirty, onSaved);

  return (
    <Modal title={t('Brief')} onClose={() => close(onClose)} wide>
      <Field label={t('Title')}>
        <input type="text" value={title} onChange={(e) => set('title', e.target.value)} />
      </Field>
      <Field label={t('Focus keyword')}>
        <input type="text" value={focus} onChange={(e) => set('focus', e.target.value)} />
      </Field>
      <Field label={t('Secondary keywords (comma separated)')}>
        <input type="text" value={keywords} onChange={(e) => set('keywords', e.target.value)} />
      </Field>
      <div ref={picker}>
        <Field label={t('Article template')} hint={t(sourceHint(assignment))}>
          <TemplatePicker
            siteId={brief.site_id}
            value={templateId}
            onChange={(id) => void chooseTemplate(id)}
          />
        </Field>
        <ActionNotice action={assign} />
      </div>
      {fields.map((f) => (
        <Field key={f.key} label={f.label}>
          <input
            type="text"
            value={data[f.key] ?? ''}
            onChange={(e) =>
              setContent((c) => ({
                ...c,
                template_data: { ...(c.template_data ?? {}), [f.key]: e.target.value },
              }))
            }
          />
        </Field>
      ))}
      <Field label={t('Instructions')}>
        <textarea
          rows={4}
          value={content.instructions ?? ''}
          onChange={(e) => setContent((c) => ({ ...c, instructions: e.target.value }))}
        />
      </Field>
      <p className="muted small">
        {brief.site_name} · {t(String(brief.article_type))} ·{' '}
        {t(String(brief.content_intent ?? '').replace(/_/g, ' '))} ·{' '}
        {t('retries {n}/{max}', {
          n: Number(brief.retry_count ?? 0),
          max: Number(brief.max_retries ?? 0),
        })}
      </p>
      <div className="button-row end modal-footer">
        <SaveButton action={save} onClick={onSave}>
          {t('Save')}
        </SaveButton>
      </div>
      <ActionNotice action={save} />
      <h3>{t('Pipeline progress')}</h3>
      <BriefProgress briefId={brief.id} status={brief.status} />
      <h3>{t('Pipeline log')}</h3>
      {/* A long log scrolls; the keyboard reaches it to scroll. */}
      <div className="log-box mono small" tabIndex={0} role="region" aria-label={t('Pipeline log')}>
        {detail.logs.map((line, i) => (
          <div key={i}>
            {formatDateTime(line.created_at)} {line.message}
          </div>
        ))}
      </div>
    </Modal>
  );
}
