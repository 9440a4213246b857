import { describe, expect, it } from 'vitest';
import type { ProgressStep } from '../../bridge';
import { hasLine, keywordList, keywordText, progressSummary, rowActions } from './queue';

const step = (state: string, label = state): ProgressStep => ({ label, status: state, note: '' });

describe('the queue rows', () => {
  it.each([
    ['pending', null, ['write']],
    ['pending_approval', 4, ['approve', 'rewrite', 'reject', 'article']],
    ['failed', null, ['retry']],
    ['rejected', 2, ['retry', 'article']],
    ['published', 9, ['article']],
    ['writing', null, []],
  ])('%s with article %s offers %j', (status, article, actions) => {
    expect(rowActions(status, article)).toEqual(actions);
  });

  it.each([
    ['', false],
    ['  \n\t\n', false],
    ['\n tent | Best tents \n', true],
  ])('lines %j can be added: %s', (lines, ok) => {
    expect(hasLine(lines)).toBe(ok);
  });
});

describe('the secondary keywords', () => {
  it('shows the stored list joined and sends the typed text split and trimmed', () => {
    expect(keywordText('["a tent", "tarp"]')).toBe('a tent, tarp');
    expect(keywordText('not json')).toBe('');
    expect(keywordText(null)).toBe('');
    expect(keywordList(' a tent ,tarp, ')).toEqual(['a tent', 'tarp']);
    expect(keywordList(',, ,')).toEqual([]);
  });
});

describe('the progress summary', () => {
  it.each([
    [[], 0, null],
    [[step('done'), step('running', 'Write'), step('waiting')], 1, 'Write'],
    [[step('done'), step('failed', 'Review'), step('running', 'Polish')], 1, 'Polish'],
    [[step('done'), step('done'), step('failed', 'Review')], 2, 'Review'],
    [[step('done'), step('waiting')], 1, null],
  ])('%j counts %i done, current %s', (steps, done, current) => {
    const summary = progressSummary(steps);
    expect(summary.done).toBe(done);
    expect(summary.current?.label ?? null).toBe(current);
  });
});
