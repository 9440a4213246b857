import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge } from '../../bridge';
import { formatDateTime } from '../../frame';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { ProductsScreen } from './ProductsScreen';

let door: FakeDoor;

const article = (over: object) => ({
  id: 4,
  title: 'Best mice',
  status: 'published',
  site_id: 1,
  site_name: 'Alpha',
  wordpress_post_id: null,
  wordpress_url: null,
  last_checked: null,
  history_count: 0,
  tracked_links: 0,
  ...over,
});

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    list_sites: () => [{ id: 1, name: 'Alpha' }],
    list_categories: () => [{ id: 7, site_id: 1, name: 'Mice' }],
    product_briefs_list: () => [],
    product_articles_list: () => [
      article({}),
      article({ id: 5, title: 'Keyboards', last_checked: '2026-03-05 14:07:00', history_count: 2 }),
    ],
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const create = () => screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement;
const typeIn = (label: string | RegExp, value: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the product pages', () => {
  it('asks for the first site and reads check times as UTC, or "never"', async () => {
    render(<ProductsScreen />);
    await screen.findByText('Keyboards');
    await waitFor(() =>
      expect(door.callsOf('product_articles_list').map((c) => c.args.siteId)).toContain(1),
    );
    expect(screen.getByText('never')).toBeTruthy();
    expect(screen.getByText(formatDateTime('2026-03-05T14:07:00Z'))).toBeTruthy();
    expect(screen.getByRole('button', { name: 'History (2)' })).toBeTruthy();
  });

  it('keeps Create disabled for a title of spaces and keeps the window open on a refusal', async () => {
    door.handlers.product_page_create = () => Promise.reject('Add at least one product name');
    render(<ProductsScreen />);
    await screen.findByText('Keyboards');
    fireEvent.click(screen.getByRole('button', { name: '+ New product page' }));
    typeIn(/^Page title/, '   ');
    typeIn('Focus keyword', 'best mice');
    typeIn('Product names (0/15)', 'Acme X1');
    fireEvent.keyDown(screen.getByLabelText('Product names (0/15)'), { key: 'Enter' });
    expect(create().disabled).toBe(true);
    typeIn(/^Page title/, 'Best mice');
    fireEvent.change(screen.getByLabelText('Category'), { target: { value: '7' } });
    expect(create().disabled).toBe(false);
    fireEvent.click(create());
    // Shown in the window, where Create was pressed.
    await within(screen.getByRole('dialog')).findByText('✗ Add at least one product name');
    expect(door.callsOf('product_page_create')[0].args).toEqual({
      siteId: 1,
      title: 'Best mice',
      focusKeyword: 'best mice',
      secondaryKeywords: [],
      productNames: ['Acme X1'],
      categoryId: 7,
    });

    door.handlers.product_page_create = () => 12;
    fireEvent.click(create());
    await screen.findByText('✓ Product page queued');
    // The window closes once the stored answer is drawn.
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '+ New product page' }));
    expect((screen.getByLabelText(/^Page title/) as HTMLInputElement).value).toBe('');
  });

  it('reports the price run with its counts', async () => {
    door.handlers.product_prices_run_now = () => ({ updated: 3, skipped: 1, failed: 0 });
    render(<ProductsScreen />);
    fireEvent.click(screen.getByRole('button', { name: 'Check prices now' }));
    await screen.findByText('✓ Prices checked: 3 updated, 1 skipped, 0 failed');
    expect(door.callsOf('product_prices_run_now')[0].args).toEqual({ force: true });
  });

  it('disables a new page without any site', async () => {
    door.handlers.list_sites = () => [];
    render(<ProductsScreen />);
    await waitFor(() => expect(door.callsOf('list_sites')).toHaveLength(1));
    // The header's button and the empty state's both.
    const buttons = await screen.findAllByRole('button', { name: '+ New product page' });
    expect(buttons.map((b) => (b as HTMLButtonElement).disabled)).toEqual(buttons.map(() => true));
  });
});
