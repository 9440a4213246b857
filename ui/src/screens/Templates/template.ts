import type { Template, TemplateInput } from '../../bridge';
import { parseJsonOr } from '../../frame';

export const INTENTS = ['informational', 'commercial', 'commercial_hard', 'comparison'] as const;

export interface TemplateField {
  key?: string;
  label: string;
}

// What the editor holds: the lists parsed, everything else as loaded.
export interface Draft {
  id?: number;
  site_id: number | null;
  name: string;
  description: string;
  instructions: string;
  word_count: number | null;
  match_intents: string[];
  fields: TemplateField[];
}

export const NEW_TEMPLATE: Draft = {
  name: '',
  description: '',
  instructions: '',
  word_count: 1500,
  site_id: null,
  match_intents: [],
  fields: [],
};

const asList = <T>(text: string | null | undefined): T[] => {
  const v = parseJsonOr<unknown>(text, []);
  return Array.isArray(v) ? (v as T[]) : [];
};

export function intentsOf(row: Pick<Template, 'match_intents'>): string[] {
  return asList<unknown>(row.match_intents).filter((v): v is string => typeof v === 'string');
}

export function draftOf(row: Template): Draft {
  return {
    id: row.id,
    site_id: row.site_id,
    name: row.name,
    description: row.description ?? '',
    instructions: row.instructions ?? '',
    word_count: row.word_count,
    match_intents: intentsOf(row),
    fields: asList<TemplateField>(row.fields).filter((f) => f && typeof f === 'object'),
  };
}

// "Cooking time (min)" → "cooking_time_min"; a label without a-z or 0-9 gives "".
export function fieldKey(label: string): string {
  return label
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_/, '')
    .replace(/_$/, '');
}

// Blank rows go; a field keeps the key it has, a new one gets it from its label. A new key
// that another field already uses gets "_2", "_3", … so each field keeps its own value; the
// empty key of a label without letters or digits stays empty.
export function toSend(draft: Draft): TemplateInput {
  const kept = draft.fields.filter((f) => f.label.trim() !== '');
  const taken = new Set(kept.flatMap((f) => (f.key === undefined ? [] : [f.key])));
  const fields = kept.map((f) => {
    if (f.key !== undefined) return { key: f.key, label: f.label };
    const base = fieldKey(f.label);
    let key = base;
    for (let n = 2; base !== '' && taken.has(key); n++) key = `${base}_${n}`;
    taken.add(key);
    return { key, label: f.label };
  });
  return { ...draft, fields };
}

export function intentLabel(intent: string): string {
  return intent.replace(/_/g, ' ');
}
