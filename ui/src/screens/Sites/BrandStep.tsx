import { useState, type RefObject } from 'react';
import { api, type SetupProposal } from '../../bridge';
import {
  ActionButton,
  ActionNotice,
  Field,
  Select,
  sameForm,
  useAction,
  useDraft,
  STORES_NOTHING,
} from '../../frame';
import { useLang } from '../../i18n';
import type { Editor } from './editorState';
import { getSetting, listItems, listText, setSetting, textSetting, type EditedSite } from './site';
import { setupQuestions } from './texts';

// A comma-separated list: it keeps the text as typed and stores the trimmed items.
function ListField({
  label,
  hint,
  initial,
  onItems,
}: {
  label: string;
  hint: string;
  initial: unknown;
  onItems: (items: string[]) => void;
}) {
  const [text, setText] = useState(() => listText(initial));
  return (
    <Field label={label} hint={hint}>
      <input
        value={text}
        onChange={(e) => {
          setText(e.target.value);
          onItems(listItems(e.target.value));
        }}
      />
    </Field>
  );
}

const TONE = ['tone_of_voice'];

function BrandFields({ editor }: { editor: Editor }) {
  const { t } = useLang();
  const { site, update } = editor;
  // An emptied field is no value: the key goes, as if it had never been typed.
  const set = (path: string[], value?: unknown) =>
    update((s) => setSetting(s, path, value === '' ? undefined : value));
  return (
    <div className="columns-2">
      <Field
        label={t('Formality')}
        hint={t(
          "How formal the text is: informal uses 'you/je/tú', formal uses 'Dear reader / u / usted'.",
        )}
      >
        <Select
          value={textSetting(site, [...TONE, 'formality'])}
          options={[
            { value: '', label: '—' },
            ...['informal', 'neutral', 'formal'].map((f) => ({ value: f, label: t(f) })),
          ]}
          onChange={(value) => set([...TONE, 'formality'], value)}
        />
      </Field>
      <Field
        label={t('Audience')}
        hint={t("Who reads your articles. e.g. 'first-time dog owners, 25-45'.")}
      >
        <input
          value={textSetting(site, [...TONE, 'audience_type'])}
          onChange={(e) => set([...TONE, 'audience_type'], e.target.value)}
        />
      </Field>
      <Field
        label={t('Writing style')}
        hint={t("e.g. 'practical and warm, short sentences, concrete examples'.")}
      >
        <input
          value={textSetting(site, [...TONE, 'writing_style'])}
          onChange={(e) => set([...TONE, 'writing_style'], e.target.value)}
        />
      </Field>
      <ListField
        label={t('Tone descriptors (comma separated)')}
        hint={t('A few adjectives: friendly, direct, expert.')}
        initial={getSetting(site, [...TONE, 'tone_descriptors'])}
        onItems={(items) => set([...TONE, 'tone_descriptors'], items)}
      />
      <ListField
        label={t('Forbidden words')}
        hint={t('Words the writer must never use, separated by commas.')}
        initial={getSetting(site, [...TONE, 'forbidden_words'])}
        onItems={(items) => set([...TONE, 'forbidden_words'], items)}
      />
      <ListField
        label={t('Preferred vocabulary')}
        hint={t('Words or terms the writer should prefer.')}
        initial={getSetting(site, [...TONE, 'preferred_vocabulary'])}
        onItems={(items) => set([...TONE, 'preferred_vocabulary'], items)}
      />
      <div className="span-2">
        <Field
          label={t('Extra writing instructions (max 5000)')}
          hint={t(
            'Rules that apply to every article of this site: brand facts, claims to avoid, things to stress. One rule per line works best.',
          )}
        >
          <textarea
            rows={5}
            maxLength={5000}
            value={textSetting(site, ['writing_prompts', 'extra_instructions'])}
            onChange={(e) => set(['writing_prompts', 'extra_instructions'], e.target.value)}
          />
        </Field>
      </div>
      {editor.categories.length > 0 && (
        <p className="muted span-2">
          {t('Categories that will be created when you save: {names}', {
            names: editor.categories.map((c) => c.name).join(', '),
          })}
        </p>
      )}
    </div>
  );
}

type Proposal = Omit<SetupProposal, 'categories'> & {
  categories: { name: string; description: string; on: boolean }[];
};

interface Assistant {
  answers: string[];
  proposal: Proposal | null;
}

const CLOSED: Assistant = {
  answers: setupQuestions.map(() => ''),
  proposal: null,
};

// Answers of spaces are none.
const sameWork = (a: Assistant, b: Assistant) =>
  sameForm(
    { ...a, answers: a.answers.map((x) => x.trim()) },
    { ...b, answers: b.answers.map((x) => x.trim()) },
  );

const reviewLabel = (mode: string) =>
  mode === 'draft' ? 'First draft' : mode === 'autopilot' ? 'Autopilot' : 'Smart (default)';

// What "Use this setup" writes: the proposal's brand and schedule, other keys kept.
export function applyProposal(
  site: EditedSite,
  p: Omit<SetupProposal, 'categories'>,
  rules: string,
): EditedSite {
  let s = setSetting(site, ['tone_of_voice'], p.tone_of_voice);
  s = setSetting(s, ['search_intents'], p.search_intents);
  s = setSetting(s, ['cluster_size'], p.cluster_size);
  s = setSetting(s, ['review_mode'], p.review_mode);
  s = setSetting(s, ['writing_prompts', 'extra_instructions'], rules);
  return {
    ...s,
    min_posts_per_day: p.min_posts_per_day,
    max_posts_per_day: p.max_posts_per_day,
    total_posts_target: p.total_posts_target,
  };
}

export function BrandStep({ editor }: { editor: Editor }) {
  const { t } = useLang();
  const [open, setOpen] = useState(false);
  const { site } = editor;
  // Answers typed, or the proposal made of them, are work of the editor's until used; the
  // assistant's own Cancel asks for them and for its own fields only.
  const {
    form: a,
    update,
    drop,
    sent,
    scope,
  } = useDraft(CLOSED, { name: 'brand-assistant', same: sameWork });
  const card = scope as RefObject<HTMLDivElement | null>;
  const close = () => drop(() => setOpen(false));
  const patch = (p: Partial<Assistant>) => update((s) => ({ ...s, ...p }));
  const basics = {
    name: String(site.name ?? ''),
    domain: String(site.domain ?? ''),
    language: String(site.language ?? ''),
  };
  const read = useAction(async () => {
    const scan = await api.siteScanWebsite({ domain: basics.domain });
    const suggested = await api.siteSetupPrefill({ ...basics, scan: String(scan ?? '') });
    // Only blank answers take a suggestion; what the user wrote stays.
    update((s) => ({
      ...s,
      answers: s.answers.map((old, i) =>
        old.trim() === '' ? String((Array.isArray(suggested) ? suggested[i] : '') ?? '') : old,
      ),
    }));
  }, { ...STORES_NOTHING, scope: basics.domain });
  const generate = useAction(
    () =>
      api.siteSetupGenerate({ ...basics, answers: a.answers }).then((proposal) =>
        patch({
          proposal: {
            ...proposal,
            categories: (proposal.categories ?? []).map((c) => ({ ...c, on: true })),
          },
        }),
      ),
    { ...STORES_NOTHING, scope: basics.domain },
  );

  const use = () => {
    const p = a.proposal!;
    editor.update((s) => applyProposal(s, p, p.extra_instructions));
    editor.setCategories(
      p.categories.filter((c) => c.on).map((c) => ({ name: c.name, description: c.description })),
    );
    sent(a);
    setOpen(false);
    editor.setMessage(
      `✓ ${t(
        'Applied. Everything is filled in — check the fields in steps 3 and 4, change what you like, then save.',
      )}`,
    );
  };

  if (!open) {
    return (
      <div>
        <div className="info-box">
          <strong>{t('Let the AI fill this in for you')}</strong>{' '}
          {t(
            'Answer a few simple questions (or let the AI read your website first). It fills in your tone of voice, writing rules, schedule and categories. You can change everything afterwards.',
          )}{' '}
          <button type="button" className="button" onClick={() => setOpen(true)}>
            {t('Start the assistant')}
          </button>
        </div>
        <BrandFields editor={editor} />
      </div>
    );
  }

  const p = a.proposal;
  if (p) {
    const tone = p.tone_of_voice ?? { formality: '', audience_type: '', tone_descriptors: [] };
    const facts: [string, string][] = [
      ['Tone', `${t(String(tone.formality ?? ''))} · ${(tone.tone_descriptors ?? []).join(', ')}`],
      ['Readers', String(tone.audience_type ?? '')],
      ['Search intents', (p.search_intents ?? []).map((i) => t(i)).join(', ')],
      ['Cluster size', `${p.cluster_size?.min_articles}-${p.cluster_size?.max_articles}`],
      [
        'Articles per day',
        `${p.min_posts_per_day}-${p.max_posts_per_day} · ${t('target')} ${p.total_posts_target}`,
      ],
      ['Review mode', t(reviewLabel(p.review_mode))],
    ];
    return (
      <div className="card proposal" ref={card}>
        <h3 className="step-heading">{t('This is what the AI suggests')}</h3>
        <p className="keep-lines">{p.summary}</p>
        <div className="columns-2 facts">
          {facts.map(([label, value]) => (
            <div key={label}>
              <strong>{t(label)}: </strong>
              {value}
            </div>
          ))}
        </div>
        <Field label={t('Writing rules for the AI (you can edit)')}>
          <textarea
            rows={5}
            value={p.extra_instructions ?? ''}
            onChange={(e) => patch({ proposal: { ...p, extra_instructions: e.target.value } })}
          />
        </Field>
        {p.categories.length > 0 && (
          <>
            <strong>{t('Categories to create')}</strong>
            <div className="check-row">
              {p.categories.map((c, i) => (
                <label key={`${c.name}-${i}`} className="check" title={c.description}>
                  <input
                    type="checkbox"
                    checked={c.on}
                    onChange={(e) =>
                      patch({
                        proposal: {
                          ...p,
                          categories: p.categories.map((x, j) =>
                            j === i ? { ...x, on: e.target.checked } : x,
                          ),
                        },
                      })
                    }
                  />
                  {c.name}
                </label>
              ))}
            </div>
          </>
        )}
        <div className="button-row">
          <button type="button" className="button" onClick={() => patch({ proposal: null })}>
            {t('Back to the questions')}
          </button>
          <button type="button" className="button primary" onClick={use}>
            {t('Use this setup')}
          </button>
        </div>
      </div>
    );
  }

  const blank = a.answers.every((x) => x.trim() === '');
  return (
    <div className="card assistant" ref={card}>
      <div className="row-spread">
        <h3 className="step-heading">{t('A few questions')}</h3>
        <ActionButton action={read} disabled={basics.domain === ''} onClick={() => void read.run()}>
          {read.busy ? t('Reading your website…') : t('Read my website and suggest answers')}
        </ActionButton>
      </div>
      <ActionNotice action={read} />
      <p className="muted small">
        {t(
          'Short answers are fine. Skip what you do not know — the AI chooses sensible defaults for that part.',
        )}
      </p>
      {setupQuestions.map((q, i) => (
        <Field key={q.question} label={`${i + 1}. ${t(q.question)}`}>
          <textarea
            rows={2}
            value={a.answers[i]}
            placeholder={t(q.example)}
            onChange={(e) =>
              patch({ answers: a.answers.map((x, j) => (j === i ? e.target.value : x)) })
            }
          />
        </Field>
      ))}
      <ActionNotice action={generate} />
      <div className="button-row">
        <button type="button" className="button" onClick={close}>
          {t('Cancel')}
        </button>
        <ActionButton
          action={generate}
          className="button primary"
          disabled={blank}
          onClick={() => void generate.run()}
        >
          {generate.busy ? t('Creating your setup…') : t('Create my setup')}
        </ActionButton>
      </div>
    </div>
  );
}
