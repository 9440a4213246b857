import { Field, Select } from '../../frame';
import { useLang } from '../../i18n';
import type { Editor } from './editorState';
import { ProblemLine } from './ProblemLine';
import { checkRange } from './rules';
import {
  getSetting,
  numberOrNull,
  setSetting,
  textSetting,
  weekdays,
  type EditedSite,
} from './site';
import { REVIEW_MODES, SEARCH_INTENTS, WEEKDAYS } from './texts';

// The four return-on-investment fields, with the value each shows while its key is absent.
const ROI_FIELDS = [
  {
    key: 'conversion_value',
    arg: 'conversionValue',
    label: 'ROI: value per conversion',
    shown: 25,
    step: '1',
  },
  { key: 'currency', arg: 'currency', label: 'ROI: currency', shown: 'EUR', step: '' },
  {
    key: 'cost_per_article',
    arg: 'costPerArticle',
    label: 'ROI: cost per article',
    shown: 0.05,
    step: '0.01',
  },
  {
    key: 'cost_per_pillar',
    arg: 'costPerPillar',
    label: 'ROI: cost per pillar',
    shown: 0.2,
    step: '0.01',
  },
] as const;

// The ROI fields changed in this opening, as typed.
export type RoiEdits = Partial<Record<(typeof ROI_FIELDS)[number]['key'], string>>;

function roiShown(site: EditedSite, key: string, fallback: string | number): string {
  const stored = getSetting(site, ['roi_config', key]);
  return stored === undefined || stored === null ? String(fallback) : String(stored);
}

// The arguments of the ROI command when a field was changed: the changed values, and what
// the other fields show. None when nothing was changed.
export interface RoiArguments {
  conversionValue: number;
  costPerArticle: number;
  costPerPillar: number;
  currency: string;
}

export function roiArguments(site: EditedSite, edits: RoiEdits): RoiArguments | null {
  if (Object.keys(edits).length === 0) return null;
  const out: Record<string, string | number> = {};
  for (const f of ROI_FIELDS) {
    const text = edits[f.key] ?? roiShown(site, f.key, f.shown);
    out[f.arg] = f.key === 'currency' ? text : Number(text) || 0;
  }
  return out as unknown as RoiArguments;
}

// A field emptied or put back to what it showed is no edit: nothing is written for it.
function roiEdited(
  edits: RoiEdits,
  field: (typeof ROI_FIELDS)[number],
  text: string,
  shown: string,
): RoiEdits {
  const next = { ...edits };
  if (text === '' || text === shown) delete next[field.key];
  else next[field.key] = text;
  return next;
}

const dayNumber = (text: string) => (text === '' ? 0 : Number(text));

export function ScheduleStep({
  editor,
  roi,
  setRoi,
}: {
  editor: Editor;
  roi: RoiEdits;
  setRoi: (edits: RoiEdits) => void;
}) {
  const { t, tx } = useLang();
  const { site, update } = editor;
  const set = (path: string[], value?: unknown) => update((s) => setSetting(s, path, value));
  const days = weekdays(site);
  const intentsValue = getSetting(site, ['search_intents']);
  const intents = Array.isArray(intentsValue) ? intentsValue.map(String) : [];
  const clusterMin = getSetting(site, ['cluster_size', 'min_articles']);
  const clusterMax = getSetting(site, ['cluster_size', 'max_articles']);
  const numberText = (v: unknown) => (v === null || v === undefined ? '' : String(v));
  // An emptied field is no value: the key goes, as if it had never been typed.
  const clusterValue = (text: string) => (text === '' ? undefined : Number(text));

  return (
    <div className="columns-2">
      <Field
        label={t('Articles per day (min)')}
        hint={t('How many articles are published on a normal day.')}
      >
        <input
          type="number"
          min={1}
          max={5}
          value={numberText(site.min_posts_per_day)}
          onChange={(e) => update((s) => ({ ...s, min_posts_per_day: dayNumber(e.target.value) }))}
        />
      </Field>
      <div>
        <Field label={t('Articles per day (max)')} hint={t('Capped at 5 per day')}>
          <input
            type="number"
            min={1}
            max={5}
            value={numberText(site.max_posts_per_day)}
            onChange={(e) =>
              update((s) => ({ ...s, max_posts_per_day: dayNumber(e.target.value) }))
            }
          />
        </Field>
        <ProblemLine
          problem={checkRange(
            numberOrNull(site.min_posts_per_day),
            numberOrNull(site.max_posts_per_day),
            'posts_range',
          )}
        />
      </div>
      <Field
        label={t('Total articles target')}
        hint={t(
          'How many articles you plan in total. Used when the AI suggests new topics, so it does not plan more than you want.',
        )}
      >
        <input
          type="number"
          value={numberText(site.total_posts_target)}
          onChange={(e) =>
            update((s) => ({
              ...s,
              total_posts_target: e.target.value === '' ? null : Number(e.target.value),
            }))
          }
        />
      </Field>
      <div className="field">
        <span className="field-label">{t('Do not publish on')}</span>
        <div className="check-row">
          {WEEKDAYS.map((name, day) => (
            <label key={name} className="check">
              <input
                type="checkbox"
                checked={days.includes(day)}
                onChange={(e) =>
                  update((s) => {
                    const now = weekdays(s);
                    const next = e.target.checked ? [...now, day] : now.filter((d) => d !== day);
                    return { ...s, excluded_days: JSON.stringify(next) };
                  })
                }
              />
              {t(name)}
            </label>
          ))}
        </div>
        <span className="field-hint">{t('Days without new articles.')}</span>
      </div>
      <Field
        label={t('Cluster size min (3-50)')}
        hint={t(
          'A cluster is one pillar article plus supporting articles on a topic. This is the smallest number of articles per topic.',
        )}
      >
        <input
          type="number"
          value={numberText(clusterMin)}
          onChange={(e) => set(['cluster_size', 'min_articles'], clusterValue(e.target.value))}
        />
      </Field>
      <div>
        <Field
          label={t('Cluster size max (3-50)')}
          hint={t('The largest number of articles per topic.')}
        >
          <input
            type="number"
            value={numberText(clusterMax)}
            onChange={(e) => set(['cluster_size', 'max_articles'], clusterValue(e.target.value))}
          />
        </Field>
        <ProblemLine
          problem={checkRange(numberOrNull(clusterMin), numberOrNull(clusterMax), 'cluster_range')}
        />
      </div>
      <div className="field span-2">
        <span className="field-label">{t('Search intents to cover')}</span>
        <div className="check-row">
          {SEARCH_INTENTS.map((intent) => (
            <label key={intent} className="check">
              <input
                type="checkbox"
                checked={intents.includes(intent)}
                onChange={(e) =>
                  set(
                    ['search_intents'],
                    e.target.checked ? [...intents, intent] : intents.filter((i) => i !== intent),
                  )
                }
              />
              {t(intent)}
            </label>
          ))}
        </div>
        <span className="field-hint">
          {t(
            'The kinds of questions your articles answer. Informational = learn something, practical = how to do it, checklist = step lists, comparison = which one to choose.',
          )}
        </span>
      </div>
      <Field
        label={t('Review mode for this site')}
        hint={t(
          'How much the AI decides: First draft = you check every article, Smart = you check weak ones, Autopilot = the AI publishes.',
        )}
      >
        <Select
          value={textSetting(site, ['review_mode'])}
          options={REVIEW_MODES.map(([value, label]) => ({ value, label: t(label) }))}
          onChange={(value) => set(['review_mode'], value || undefined)}
        />
      </Field>
      <Field
        label={t('Status in WordPress')}
        hint={t('Published, or a draft you finish in WordPress yourself.')}
      >
        <Select
          value={textSetting(site, ['wordpress_status'])}
          options={[
            { value: '', label: t('Use the default (Settings)') },
            { value: 'publish', label: tx('WordPress status', 'Published') },
            { value: 'draft', label: t('Draft (finish it in WordPress)') },
            { value: 'pending', label: t('Pending review') },
          ]}
          onChange={(value) => set(['wordpress_status'], value || undefined)}
        />
      </Field>
      <details className="span-2">
        <summary>{t('Return on investment (optional)')}</summary>
        <div className="columns-2">
          {ROI_FIELDS.map((f) => (
            <Field key={f.key} label={t(f.label)}>
              <input
                type={f.key === 'currency' ? 'text' : 'number'}
                step={f.step || undefined}
                value={roi[f.key] ?? roiShown(site, f.key, f.shown)}
                onChange={(e) =>
                  setRoi(roiEdited(roi, f, e.target.value, roiShown(site, f.key, f.shown)))
                }
              />
            </Field>
          ))}
        </div>
      </details>
    </div>
  );
}
