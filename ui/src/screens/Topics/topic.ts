import { parseJsonOr, splitLines } from '../../frame/format';

export interface Idea {
  id: string | number;
  name: string;
  description?: string;
  strategic_intent?: string;
  estimated_articles?: number;
  status?: string;
}

export interface Suggestion {
  id: string | number;
  title: string;
  article_type?: string;
  content_intent?: string;
  focus_keyword?: string;
  status: string;
}

// Statuses whose background job may be stuck, with the command that restarts it.
export const RUNNING = ['generating', 'suggesting', 'expanding'];
export const isRunning = (status: string) => RUNNING.includes(status);

// Any idea that is not approved reads "rejected"; the toggle turns it approved.
export function toggledIdeas(ideas: readonly Idea[], id: Idea['id']): Idea[] {
  return ideas.map((idea) =>
    idea.id === id
      ? { ...idea, status: idea.status === 'approved' ? 'rejected' : 'approved' }
      : idea,
  );
}

// Lists may arrive as JSON text or as arrays.
export function listOf<T>(value: unknown): T[] {
  if (Array.isArray(value)) return value as T[];
  if (typeof value === 'string') {
    const parsed = parseJsonOr<unknown>(value, []);
    return Array.isArray(parsed) ? (parsed as T[]) : [];
  }
  return [];
}

// The text areas keep what was typed; what is sent is the trimmed, non-empty lines.
export const linesOf = splitLines;

export function intentLabel(intent: string | null | undefined): string {
  return intent === 'money' ? 'money' : 'traffic';
}

// The background jobs a topic's buttons start.
export type Job = 'suggest' | 'expand' | 'cluster';

// The job a running topic seems stuck in, to start again.
export function stuckJob(status: string): Job {
  if (status === 'suggesting') return 'suggest';
  if (status === 'expanding') return 'expand';
  return 'cluster';
}
