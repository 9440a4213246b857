import { useState } from 'react';
import { api, type BriefDetail, type TemplateAssignment } from '../../bridge';
import { TemplatePicker } from '../../components';
import {
  Field,
  Modal,
  Notice,
  formatDateTime,
  parseJsonOr,
  sameForm,
  useUnsavedChanges,
} from '../../frame';
import { useLang } from '../../i18n';
import { BriefProgress } from './BriefProgress';
import { keywordList, keywordText } from './queue';

interface BriefContent {
  instructions?: string;
  template_data?: Record<string, string>;
  [key: string]: unknown;
}

export type Act = (run: () => Promise<unknown>, success?: string) => Promise<boolean>;

function sourceHint(assignment: TemplateAssignment | null): string {
  if (!assignment) return 'No template matches — the writer uses its standard structure.';
  if (assignment.source === 'brief') return 'Chosen for this article';
  if (assignment.source === 'topic') return "From the topic's default";
  return 'Matched automatically by search intent';
}

// One brief, edited locally until "Save"; the template choice is stored at once.
export function BriefWindow({
  detail,
  initialAssignment,
  act,
  notice,
  onClose,
}: {
  detail: BriefDetail;
  initialAssignment: TemplateAssignment | null;
  act: Act;
  // The screen's message line: a failed save shows it here too, over the kept edits.
  notice: string;
  onClose: () => void;
}) {
  const { t } = useLang();
  const brief = detail.brief;
  const [title, setTitle] = useState(brief.title);
  const [focus, setFocus] = useState(brief.focus_keyword);
  const [keywords, setKeywords] = useState(() => keywordText(brief.secondary_keywords));
  const [content, setContent] = useState<BriefContent>(() =>
    parseJsonOr<BriefContent>(brief.brief_content as string, {}),
  );
  const [templateId, setTemplateId] = useState<number | null>(
    (brief.template_id as number | null) ?? null,
  );
  const [assignment, setAssignment] = useState(initialAssignment);
  // The template choice is stored at once; the rest waits for "Save".
  const [opened] = useState(() => [title, focus, keywords, content]);
  const close = useUnsavedChanges(!sameForm([title, focus, keywords, content], opened));
  const [failed, setFailed] = useState(false);

  const fields = parseJsonOr<{ key: string; label: string }[]>(assignment?.template.fields, []);
  const data = content.template_data ?? {};

  // Failures of the assignment show nothing; the hint keeps what it said.
  const chooseTemplate = (id: number | null) => {
    setTemplateId(id);
    api
      .assignTemplate({ scope: 'brief', ids: [brief.id], templateId: id })
      .then(() => api.templateForBrief({ briefId: brief.id }))
      .then(setAssignment, () => {});
  };

  const save = async () => {
    const saved = await act(async () => {
      await api.updateBrief({
        id: brief.id,
        title,
        focusKeyword: focus,
        secondaryKeywords: keywordList(keywords),
        instructions: content.instructions ?? '',
      });
      if (fields.length > 0)
        await api.setTemplateData({ briefId: brief.id, data: content.template_data ?? {} });
    }, t('Saved'));
    if (saved) onClose();
    else setFailed(true);
  };

  return (
    <Modal title={t('Brief')} onClose={() => close(onClose)} wide>
      {failed && <Notice text={notice} />}
      <Field label={t('Title')}>
        <input type="text" value={title} onChange={(e) => setTitle(e.target.value)} />
      </Field>
      <Field label={t('Focus keyword')}>
        <input type="text" value={focus} onChange={(e) => setFocus(e.target.value)} />
      </Field>
      <Field label={t('Secondary keywords (comma separated)')}>
        <input type="text" value={keywords} onChange={(e) => setKeywords(e.target.value)} />
      </Field>
      <Field label={t('Article template')} hint={t(sourceHint(assignment))}>
        <TemplatePicker siteId={brief.site_id} value={templateId} onChange={chooseTemplate} />
      </Field>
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
        <button type="button" className="button primary" onClick={() => void save()}>
          {t('Save')}
        </button>
      </div>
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
