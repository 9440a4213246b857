import { useEffect, useRef, useState } from 'react';
import { api, type Settings } from '../../bridge';
import { Switch } from '../../components';
import {
  ActionButton,
  ActionNotice,
  Field,
  Notice,
  Page,
  Select,
  focusFirstInvalid,
  useAction,
  useForm,
  told,
  NO_CHOICE,
} from '../../frame';
import { LanguageSwitch, useLang } from '../../i18n';
import { ModelPicker } from './ModelPicker';
import { changedValues } from './models';

// Unchanged when no value differs from the stored one.
const sameValues = (a: Settings, b: Settings) => Object.keys(changedValues(b, a)).length === 0;

const ANTHROPIC_KEY_START = 'sk-ant-…';
const OPENAI_KEY_START = 'sk-…';

export const REVIEW_MODES: [string, string, string][] = [
  [
    'draft',
    'First draft',
    'Every article stops for your review. Nothing is approved or published automatically — use it as a writing assistant.',
  ],
  [
    'smart',
    'Smart (default)',
    'Articles that pass the quality checks are approved; the rest wait for you. Publishing follows the switch below.',
  ],
  [
    'autopilot',
    'Autopilot',
    'The AI approves, rewrites weak articles by itself and publishes. You only look when you want to.',
  ],
];

// The limits the core holds these numbers to, with the name its refusal gives each field. The
// form shows them beside the field and refuses a value outside them before the core does, so
// that the refusal speaks the user's language. Days ahead has no upper limit.
export const NUMBER_LIMITS: Record<
  string,
  { name: string; min: number; max?: number; whole: boolean }
> = {
  quality_threshold: { name: 'Quality threshold', min: 0, max: 100, whole: false },
  max_external_references: { name: 'External references per article', min: 0, max: 2, whole: true },
  autopilot_rewrites: { name: 'Automatic rewrites per article', min: 0, max: 3, whole: true },
  lead_days: { name: 'Days ahead', min: 0, whole: true },
};

// Whether the core takes `value` for `key`, read as it reads it; empty stands for the default.
function withinLimits(key: string, value: string): boolean {
  const limit = NUMBER_LIMITS[key] as (typeof NUMBER_LIMITS)[string] | undefined;
  if (!limit || value === '') return true;
  const readable = limit.whole ? /^[+-]?\d+$/.test(value) : !/[\sxX]/.test(value);
  const n = readable ? Number(value) : NaN;
  // A whole number past what the core reads (days ahead has no maximum to stop it) is refused.
  if (limit.whole && !Number.isSafeInteger(n)) return false;
  return n >= limit.min && (limit.max === undefined || n <= limit.max);
}

export function SettingsScreen() {
  const { t, tx } = useLang();
  // Loaded once per showing: a "data-changed" does not overwrite what is being edited.
  const settings = useForm(api.getSettings, [], { name: 'settings', same: sameValues });
  const loaded = settings.stored ?? {};
  const form = settings.form ?? {};
  const [saved, setSaved] = useState(false);
  // The fields whose values a save refused, marked while they still hold a refused value.
  const [refused, setRefused] = useState<string[]>([]);
  // Each refused save brings the first marked field into view with the focus, once it is marked.
  const [refusedSaves, setRefusedSaves] = useState(0);
  const firstCard = useRef<HTMLElement>(null);
  useEffect(() => {
    if (refusedSaves > 0) focusFirstInvalid(firstCard.current);
  }, [refusedSaves]);

  const get = (key: string, fallback = '') => form[key] ?? fallback;
  const set = (key: string, value: string, shown = '') => {
    settings.set(key, value, shown);
    setSaved(false);
  };
  const on = (key: string, byDefault: boolean) =>
    byDefault ? form[key] !== '0' : form[key] === '1';

  // What is marked saved is what was sent, whatever is typed while it is on its way. A failure
  // shows beside Save. A press while a save is on its way waits for it and then sends what the
  // fields showed at that press, against what the first one stored.
  const sendingLeft = {
    scope: NO_CHOICE,
    what: told('The settings were not saved', 'settings'),
    stale: settings.retry,
  };
  const lastSaved = useRef<{ over: Settings; sent: Settings } | null>(null);
  // Through the form's save, what is on its way is no unsaved work.
  const sending = useAction(
    (over: Settings, shown: Settings) =>
      settings.saving(async () => {
        const base = lastSaved.current?.over === over ? lastSaved.current.sent : over;
        const values = changedValues(base, shown);
        const sent = { ...base, ...values };
        await api.saveSettings({ values });
        lastSaved.current = { over, sent };
        settings.saved(sent);
        setSaved(true);
      })(),
    { ...sendingLeft, whileBusy: 'queue' },
  );
  // Save is busy while what it would send is on its way already; a change typed since is
  // saved after it.
  const lastPress = [sending.args, ...sending.queued].at(-1)?.[1] ?? null;
  const nothingNew = sending.busy && lastPress !== null && sameValues(lastPress, form);
  const save = () => {
    const values = changedValues(loaded, form);
    // All or nothing, as the core stores them.
    const outside = Object.keys(values).filter((key) => !withinLimits(key, values[key]));
    setRefused(outside);
    if (outside.length > 0) {
      sending.clear();
      setRefusedSaves((n) => n + 1);
      return;
    }
    void sending.run(loaded, form);
  };

  const refusal = (key: string) => {
    const limit = NUMBER_LIMITS[key];
    if (!refused.includes(key) || withinLimits(key, get(key))) return '';
    const field = t(limit.name);
    if (limit.max === undefined)
      return t('{field} must be a whole number of {min} or more', { field, min: limit.min });
    const params = { field, min: limit.min, max: limit.max };
    return limit.whole
      ? t('{field} must be a whole number from {min} to {max}', params)
      : t('{field} must be a number from {min} to {max}', params);
  };
  const firstRefusal = refused.map(refusal).find((text) => text !== '');

  const anthropicKey = get('anthropic_api_key');
  const openaiKey = get('openai_api_key');
  const reviewMode = get('review_mode', 'smart');

  const text = (
    key: string,
    label: string,
    opts: { password?: boolean; placeholder?: string; hint?: string } = {},
  ) => (
    <Field label={label} hint={opts.hint}>
      <input
        type={opts.password ? 'password' : 'text'}
        autoComplete="off"
        value={get(key)}
        placeholder={opts.placeholder}
        onChange={(e) => set(key, e.target.value)}
      />
    </Field>
  );
  const number = (key: string, label: string, fallback: string) => {
    const { min, max } = NUMBER_LIMITS[key];
    return (
      <Field
        label={label}
        hint={max === undefined ? undefined : t('From {min} to {max}', { min, max })}
        error={refusal(key)}
      >
        <input
          type="number"
          min={min}
          max={max}
          step={1}
          value={get(key, fallback)}
          onChange={(e) => set(key, e.target.value, fallback)}
        />
      </Field>
    );
  };
  const select = (
    key: string,
    label: string,
    fallback: string,
    options: [string, string][],
    hint?: string,
  ) => (
    <Field label={label} hint={hint}>
      <Select
        value={get(key, fallback)}
        options={options.map(([value, label]) => ({ value, label }))}
        onChange={(value) => set(key, value, fallback)}
      />
    </Field>
  );
  const toggle = (key: string, label: string, byDefault: boolean) => (
    <Switch
      checked={on(key, byDefault)}
      onChange={(v) => set(key, v ? '1' : '0', byDefault ? '1' : '0')}
    >
      {label}
    </Switch>
  );

  return (
    <Page
      title={t('Settings')}
      load={{ ...settings, drawn: settings.form !== undefined }}
      footer={
        <>
          <ActionNotice action={sending} />
          <ActionButton
            action={sending}
            busy={nothingNew}
            className="button primary"
            onClick={save}
          >
            {saved && !settings.dirty && !sending.busy ? `✓ ${t('Saved')}` : t('Save')}
          </ActionButton>
        </>
      }
    >
      <Notice text={firstRefusal ? `✗ ${firstRefusal}` : ''} />
      <section className="card form-card" ref={firstCard}>
        <div className="field">
          <span className="field-label">{t('Language')}</span>
          <LanguageSwitch />
        </div>
        {select(
          'text_provider',
          t('Text provider'),
          'anthropic',
          [
            ['anthropic', t('Claude (Anthropic API)')],
            ['openai', 'ChatGPT (OpenAI)'],
          ],
          t('This model writes the articles. You can fill in both and switch any time.'),
        )}
        <h2>{t('Claude (Anthropic)')}</h2>
        <div className="grid-2">
          {text('anthropic_api_key', t('Anthropic API key'), {
            password: true,
            placeholder: ANTHROPIC_KEY_START,
          })}
          <ModelPicker
            label={t('Claude model')}
            provider="anthropic"
            apiKey={anthropicKey}
            value={get('anthropic_model')}
            onChange={(v) => set('anthropic_model', v, 'claude-sonnet-5-5')}
            defaultValue="claude-sonnet-5-5"
          />
        </div>
        <h2>{t('ChatGPT (OpenAI)')}</h2>
        <div className="grid-2">
          {text(
            'openai_api_key',
            t('OpenAI API key (embeddings for the style library, text and images)'),
            {
              password: true,
              placeholder: OPENAI_KEY_START,
              hint: t(
                'Keys are stored only on this computer. Anthropic has no embeddings API, so the vector library and images still use OpenAI.',
              ),
            },
          )}
          <ModelPicker
            label={t('ChatGPT model')}
            provider="openai"
            apiKey={openaiKey}
            value={get('openai_model')}
            onChange={(v) => set('openai_model', v, 'gpt-4o')}
            defaultValue="gpt-4o"
          />
        </div>
        <div className="grid-2">
          {text('serper_api_key', t('Serper API key (optional, enables competitor analysis)'), {
            password: true,
          })}
          {text(
            'pixabay_api_key',
            t('Pixabay API key (optional, free stock photos are tried before AI images)'),
            {
              password: true,
            },
          )}
        </div>
      </section>

      <section className="card form-card">
        <h2>{t('Images')}</h2>
        <p className="muted">
          {t(
            'Claude cannot create pictures. ChatGPT (OpenAI) creates them, and Claude or ChatGPT writes the descriptions and alt texts. A field you leave empty uses your main key from above.',
          )}
        </p>
        <div className="grid-2">
          {text('image_api_key', t('ChatGPT / OpenAI key — creates the pictures'), {
            password: true,
            placeholder: OPENAI_KEY_START,
          })}
          {text('image_text_api_key', t('Claude key — writes picture descriptions and alt texts'), {
            password: true,
            placeholder: ANTHROPIC_KEY_START,
          })}
          <ModelPicker
            label={t('Claude model for picture texts')}
            provider="anthropic"
            apiKey={get('image_text_api_key') || anthropicKey}
            value={get('image_text_anthropic_model')}
            onChange={(v) => set('image_text_anthropic_model', v)}
            defaultValue={get('anthropic_model') || 'claude-sonnet-5-5'}
          />
          <ModelPicker
            label={t('ChatGPT model for picture texts')}
            provider="openai"
            apiKey={get('image_api_key') || openaiKey}
            value={get('image_text_openai_model')}
            onChange={(v) => set('image_text_openai_model', v)}
            defaultValue="gpt-4o-mini"
          />
        </div>
        {select('image_text_provider', t('Picture texts are written by'), '', [
          ['', t('Your main text model')],
          ['anthropic', t('Claude')],
          ['openai', t('ChatGPT')],
        ])}
        <ModelPicker
          label={t('Image model')}
          provider="openai"
          kind="image"
          apiKey={get('image_api_key') || openaiKey}
          value={get('image_model')}
          onChange={(v) => set('image_model', v)}
          defaultValue="gpt-image-1-mini"
        />
        <div className="grid-2">
          {select('image_quality', t('Quality'), 'medium', [
            ['low', t('low')],
            ['medium', t('medium')],
            ['high', t('high')],
          ])}
          {select('image_size', t('Size'), '1536x1024', [
            ['1536x1024', `${t('landscape')} 1536×1024`],
            ['1024x1024', `${t('square')} 1024×1024`],
            ['1024x1536', `${t('portrait')} 1024×1536`],
          ])}
        </div>
        <p className="muted">
          {t('Which steps run (research, reviews, images, …) is set under Pipeline.')}
        </p>
      </section>

      <section className="card form-card">
        <div className="grid-2">
          {number('quality_threshold', t('Quality threshold (0-100)'), '70')}
          {number('max_external_references', t('External references per article (0-2)'), '0')}
        </div>
        {toggle('allow_brief_resend', t('Allow resending/regenerating briefs'), true)}
        {toggle('auto_retry', t('Automatically retry failed briefs (up to 3 times)'), true)}
        <hr />
        {toggle(
          'auto_generate',
          t('Automatically write queued articles while the app is open'),
          false,
        )}
        {number('lead_days', t('Write articles this many days ahead of their publish date'), '7')}
        <div className="field">
          <span className="field-label">{t('How much should the AI decide?')}</span>
          <div
            className="choice-cards"
            role="radiogroup"
            aria-label={t('How much should the AI decide?')}
          >
            {REVIEW_MODES.map(([mode, title, body]) => (
              <button
                key={mode}
                type="button"
                role="radio"
                aria-checked={reviewMode === mode}
                className={reviewMode === mode ? 'choice-card chosen' : 'choice-card'}
                onClick={() => set('review_mode', mode, 'smart')}
              >
                <strong>{t(title)}</strong>
                <span>{t(body)}</span>
              </button>
            ))}
          </div>
        </div>
        {reviewMode === 'autopilot' && (
          <div className="grid-2">
            {number('autopilot_rewrites', t('Automatic rewrites per article (0-3)'), '1')}
            {select('autopilot_on_fail', t('If it is still below the threshold'), 'hold', [
              ['hold', t('Hold it for my review')],
              ['publish', t('Publish it anyway')],
            ])}
          </div>
        )}
        <p className="muted">
          {t(
            'You can choose a different mode per site (Sites → Edit → Schedule & strategy). You can always edit an article by hand before it goes out.',
          )}
        </p>
        {select('wordpress_status', t('Status in WordPress when publishing'), 'publish', [
          ['publish', tx('WordPress status', 'Published')],
          ['draft', t('Draft (finish it in WordPress)')],
          ['pending', t('Pending review')],
        ])}
        {select('schedule_mode', t('When are articles written?'), 'ahead', [
          ['ahead', t('Ahead of time (everything planned within the "days ahead" above)')],
          ['daily', t('only what is due today, max 5 per site per day, spread 07:00-21:00')],
        ])}
        {toggle(
          'auto_translate',
          t("Translate published articles into the site's language versions"),
          true,
        )}
        {toggle(
          'auto_publish',
          t(
            'Automatically send finished articles to the site (future dates are scheduled in WordPress)',
          ),
          false,
        )}
      </section>
    </Page>
  );
}
