import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { TagInput, addTag } from './TagInput';

function Harness({ start = [] as string[], max = 15 }) {
  const [values, setValues] = useState(start);
  return (
    <>
      <TagInput label="Product names" max={max} values={values} onChange={setValues} />
      <output>{JSON.stringify(values)}</output>
    </>
  );
}

afterEach(cleanup);

const input = () => screen.getByRole('textbox');
const shown = () => JSON.parse(screen.getByRole('status').textContent ?? '[]') as string[];
const type = (text: string) => fireEvent.change(input(), { target: { value: text } });
const key = (k: string) => fireEvent.keyDown(input(), { key: k });

describe('TagInput', () => {
  it('adds the chip on a comma, which is not kept', () => {
    render(<Harness />);
    type('Acme X1');
    key(',');
    expect(shown()).toEqual(['Acme X1']);
    expect(input()).toHaveProperty('value', '');
  });

  it('adds a pasted text with commas whole on Enter, and on leaving the field', () => {
    render(<Harness />);
    type(' Acme X1, Bolt B2 ');
    key('Enter');
    type('Core C3');
    fireEvent.blur(input());
    expect(shown()).toEqual(['Acme X1, Bolt B2', 'Core C3']);
  });

  it('does not add a duplicate or an empty text, and empties the field anyway', () => {
    render(<Harness start={['Acme X1']} />);
    type('Acme X1');
    key('Enter');
    type('   ');
    key('Enter');
    expect(shown()).toEqual(['Acme X1']);
    expect(input()).toHaveProperty('value', '');
  });

  it('refuses the 16th name and reads 15/15', () => {
    const full = Array.from({ length: 15 }, (_, i) => `P${i}`);
    render(<Harness start={full} />);
    type('P15');
    key('Enter');
    expect(shown()).toHaveLength(15);
    expect(screen.getByText('Product names (15/15)')).toBeTruthy();
  });

  it('takes the last chip away on Backspace in an empty field only', () => {
    render(<Harness start={['A', 'B']} />);
    type('x');
    key('Backspace');
    expect(shown()).toEqual(['A', 'B']);
    type('');
    key('Backspace');
    expect(shown()).toEqual(['A']);
    fireEvent.click(screen.getByRole('button', { name: '× A' }));
    expect(shown()).toEqual([]);
  });

  it('compares exactly', () => {
    expect(addTag(['acme'], 'Acme', 3)).toEqual(['acme', 'Acme']);
  });
});
