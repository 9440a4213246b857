import { afterEach, describe, expect, it } from 'vitest';
import { blockContextMenu } from './contextMenu';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the context menu', () => {
  it.each([
    ['a text field', '<input id="x" type="text">', true],
    ['a search field', '<input id="x" type="search">', true],
    ['a field without a type', '<input id="x">', true],
    ['a text area', '<textarea id="x"></textarea>', true],
    ['text inside an editable block', '<div contenteditable="true"><b id="x">a</b></div>', true],
    ['a block that is not editable', '<div contenteditable="false"><b id="x">a</b></div>', false],
    ['a check box', '<input id="x" type="checkbox">', false],
    ['a button', '<button id="x">Save</button>', false],
    ['the page', '<p id="x">Dashboard</p>', false],
  ])('on %s: browser menu %s', (_name, html, kept) => {
    document.body.innerHTML = html;
    const stop = blockContextMenu(document);
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    document.getElementById('x')!.dispatchEvent(event);
    stop();
    expect(event.defaultPrevented).toBe(!kept);
  });
});
