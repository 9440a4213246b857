import { afterAll } from 'vitest';

// React runs effects and other scheduled work in a task of its own (setImmediate under Node),
// which a busy machine runs after a test's wait for the page has already ended. Every task is
// run late here, so a test that reads what an effect did right after waiting for the page
// fails on every run, not once in a while under load. This file must be set up before React
// loads: its scheduler takes setImmediate as it finds it then.
const later = globalThis.setTimeout;
const stop = globalThis.clearTimeout;
const pending = new Set<ReturnType<typeof setTimeout>>();

globalThis.setImmediate = ((fn: (...args: unknown[]) => void, ...args: unknown[]) => {
  const task = later(() => {
    pending.delete(task);
    fn(...args);
  }, 20);
  pending.add(task);
  return task;
}) as unknown as typeof setImmediate;
globalThis.clearImmediate = ((task: ReturnType<typeof setTimeout>) => {
  pending.delete(task);
  stop(task);
}) as unknown as typeof clearImmediate;

// A task still waiting when the file's page is gone would run against nothing.
afterAll(() => {
  for (const task of pending) stop(task);
  pending.clear();
});
