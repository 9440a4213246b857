import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge, type AffiliateNetwork, type AffiliateProduct } from '../../bridge';
import { deferred, fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { AffiliateScreen } from './AffiliateScreen';

let door: FakeDoor;

const NETWORKS: AffiliateNetwork[] = [
  {
    id: 'bolcom',
    label: 'bol.com',
    signup_url: 'https://partner.bol.test',
    fields: [
      { key: 'client_id', label: 'Client ID', type: 'text' },
      { key: 'client_secret', label: 'Client Secret', type: 'password' },
    ],
    required: ['client_id', 'client_secret'],
  },
  {
    id: 'awin',
    label: 'Awin',
    signup_url: 'https://awin.test',
    fields: [
      { key: 'api_key', label: 'API Key', type: 'password' },
      {
        key: 'region',
        label: 'Region',
        type: 'select',
        options: { de: 'Germany', nl: 'Netherlands' },
      },
    ],
    required: ['api_key'],
  },
];

const site = (id: number, name: string, is_active = 1) => ({ id, name, language: 'en', is_active });

const product = (ean: string, title: string): AffiliateProduct => ({
  ean,
  title,
  price: 10,
  currency: 'EUR',
  image_url: null,
  rating: null,
  rating_count: null,
  brand: null,
  category: 'Mice',
  url: 'https://shop.test',
});

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
  door.handlers = {
    list_sites: () => [site(1, 'Alpha'), site(2, 'Dormant', 0)],
    affiliate_providers: () => NETWORKS,
    list_categories: () => [],
    affiliate_site_state: () => ({
      providers: [],
      masterfeed_provider: null,
      language: 'en',
      credentials: {},
    }),
  };
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const next = () => screen.getByRole('button', { name: 'Next' }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe('the affiliate import, site and network', () => {
  it('chooses the one active site, offers no inactive one and opens on bolcom', async () => {
    render(<AffiliateScreen />);
    await screen.findByText('bol.com credentials');
    const sites = screen.getByLabelText('Site') as HTMLSelectElement;
    expect(sites.value).toBe('1');
    expect([...sites.options].map((o) => o.text)).toEqual(['Select a site…', 'Alpha']);
    expect((screen.getByLabelText(/^Affiliate network/) as HTMLSelectElement).value).toBe('bolcom');
    expect(screen.getByText('Enter credentials below to enable this network')).toBeTruthy();
    expect(field('Client ID *').value).toBe('');
    expect(next().disabled).toBe(true);
    expect(screen.queryByRole('button', { name: 'Validate' })).toBeNull();
  });

  it('shows the stored mask in a password field without auto-completion and saves it unchanged', async () => {
    door.handlers.affiliate_site_state = () => ({
      providers: ['awin'],
      masterfeed_provider: 'awin',
      language: 'en',
      credentials: { awin: { api_key: '••••9f2c' } },
    });
    door.handlers.affiliate_save_credentials = () => null;
    render(<AffiliateScreen />);
    await screen.findByText('Awin credentials');
    const key = field('API Key *');
    expect(key.type).toBe('password');
    expect(key.value).toBe('••••9f2c');
    expect(key.getAttribute('autocomplete')).toBe('off');
    // The select shows its first option, which stays out of the form until picked.
    expect((screen.getByLabelText('Region') as HTMLSelectElement).value).toBe('de');
    expect(screen.getByRole('option', { name: 'Awin ✓ (default)' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Make default network' })).toBeNull();
    expect(next().disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await screen.findByText('✓ Credentials saved');
    expect(door.callsOf('affiliate_save_credentials')[0].args).toEqual({
      siteId: 1,
      provider: 'awin',
      creds: { api_key: '••••9f2c' },
    });
  });

  it('offers no form to save over stored credentials it could not load, and loads them on Retry', async () => {
    door.handlers.affiliate_site_state = () => {
      throw 'database is locked';
    };
    render(<AffiliateScreen />);
    await screen.findByText('✗ The stored data could not be loaded: database is locked');
    expect(screen.queryByText('bol.com credentials')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save' })).toBeNull();
    door.handlers.affiliate_site_state = () => ({
      providers: ['bolcom'],
      masterfeed_provider: 'bolcom',
      language: 'en',
      credentials: { bolcom: { client_id: 'abc', client_secret: '••••9f2c' } },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('bol.com credentials');
    expect(field('Client ID *').value).toBe('abc');
  });

  it('leaves the choice open with two active sites', async () => {
    door.handlers.list_sites = () => [site(1, 'Alpha'), site(3, 'Beta')];
    render(<AffiliateScreen />);
    await screen.findByRole('option', { name: 'Beta' });
    expect((screen.getByLabelText('Site') as HTMLSelectElement).value).toBe('0');
    expect((screen.getByLabelText(/^Affiliate network/) as HTMLSelectElement).disabled).toBe(true);
    expect(door.callsOf('affiliate_site_state')).toEqual([]);
  });
});

describe('the affiliate import, products to briefs', () => {
  beforeEach(() => {
    door.handlers.affiliate_site_state = () => ({
      providers: ['bolcom', 'awin'],
      masterfeed_provider: null,
      language: 'en',
      credentials: { bolcom: { client_id: 'c', client_secret: '••••' }, awin: { api_key: '••' } },
    });
    door.handlers.affiliate_categories = () => [];
    door.handlers.affiliate_search = () => ({
      products: [product('871', 'Acme Mouse'), product('', 'Bolt Mouse')],
      total: 2,
    });
  });

  const toReview = async () => {
    render(<AffiliateScreen />);
    await waitFor(() => expect(next().disabled).toBe(false));
    fireEvent.click(next());
    await screen.findByText('This network has no category list. Use search.');
    fireEvent.change(screen.getByLabelText('Search'), { target: { value: ' mouse ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    fireEvent.click(await screen.findByRole('checkbox', { name: /Acme Mouse/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /Bolt Mouse/ }));
    fireEvent.click(next());
    fireEvent.click(screen.getByRole('radio', { name: /One article per product/ }));
    fireEvent.click(next());
  };

  it('searches page 1 with 20 a page, keys a product without EAN by its title', async () => {
    await toReview();
    expect(door.callsOf('affiliate_search')[0].args).toEqual({
      siteId: 1,
      provider: 'bolcom',
      query: 'mouse',
      categoryId: null,
      page: 1,
      pageSize: 20,
    });
    expect(screen.getByText('Brief 2 · 1 product(s)')).toBeTruthy();
  });

  it('seeks alternative links one product after the other, skipping a failure', async () => {
    const first = deferred<unknown>();
    door.handlers.affiliate_find_links = ({ ean }) =>
      ean === '871' ? first.promise : Promise.reject('lookup failed');
    await toReview();
    const [button] = screen.getAllByRole('button', { name: 'Find alternative buy links' });
    fireEvent.click(button);
    await screen.findByRole('button', { name: 'Searching other networks…' });
    expect(door.callsOf('affiliate_find_links').map((c) => c.args)).toEqual([
      { siteId: 1, ean: '871', excludeProvider: 'bolcom' },
    ]);
    first.resolve({ awin: { url: 'https://awin.test/871', price: 9.5, currency: 'EUR' } });
    await screen.findByText('https://awin.test/871');
    expect(screen.getByText('EUR 9.50')).toBeTruthy();

    // The second card's product has no EAN: its title goes where the EAN is expected.
    fireEvent.click(screen.getAllByRole('button', { name: 'Find alternative buy links' })[1]);
    await waitFor(() => expect(door.callsOf('affiliate_find_links')).toHaveLength(2));
    expect(door.callsOf('affiliate_find_links')[1].args.ean).toBe('Bolt Mouse');
    await waitFor(() =>
      expect(screen.getAllByRole('button', { name: 'Find alternative buy links' })).toHaveLength(2),
    );
    expect(screen.queryByText('lookup failed')).toBeNull();
  });
});
