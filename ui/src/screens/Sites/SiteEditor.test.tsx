import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setBridge } from '../../bridge';
import { LanguageProvider } from '../../i18n';
import { loadTable } from '../../i18n/translate';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { SiteEditor } from './SiteEditor';
import { newSiteDefaults, type EditedSite } from './site';

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

const PROPOSAL = {
  summary: 'S',
  tone_of_voice: { formality: 'neutral', audience_type: 'A', tone_descriptors: [] },
  extra_instructions: '',
  search_intents: ['practical'],
  cluster_size: { min_articles: 4, max_articles: 8 },
  min_posts_per_day: 1,
  max_posts_per_day: 2,
  total_posts_target: 50,
  review_mode: 'smart',
  categories: [
    { name: 'Food', description: 'd1' },
    { name: 'Toys', description: 'd2' },
  ],
};

function open(site: EditedSite = { ...newSiteDefaults, name: 'Shop' }) {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(
    <SiteEditor
      initial={site}
      languages={[{ code: 'nl', name: 'Dutch' }]}
      onClose={onClose}
      onSaved={onSaved}
    />,
  );
  return { onSaved, onClose };
}

// The tabs switch on the pointer going down, as Radix tabs do.
const openTab = (name: string | RegExp) =>
  fireEvent.mouseDown(screen.getByRole('tab', { name }), { button: 0 });
const click = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const calls = (cmd: string) => door.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

async function takeProposal() {
  openTab('3. Brand & style');
  click('Start the assistant');
  fireEvent.change(screen.getAllByRole('textbox')[0], { target: { value: 'Dog food' } });
  click('Create my setup');
  await screen.findByText('This is what the AI suggests');
  click('Use this setup');
  await screen.findByText(/Categories that will be created when you save: Food, Toys/);
}

// The whole editor renders with its five steps; a busy machine needs more than the default.
describe('saving the site editor', { timeout: 30_000 }, () => {
  it('keeps the editor open with the error when the site cannot be saved', async () => {
    door.handlers = {
      site_setup_generate: () => PROPOSAL,
      save_site: () => {
        throw 'A site needs a name';
      },
    };
    const { onSaved } = open();
    await takeProposal();
    click('Save');
    await screen.findByText('✗ A site needs a name');
    expect(calls('save_category')).toEqual([]);
    expect(onSaved).not.toHaveBeenCalled();
  });

  it('creates each category with the new id, keeps one that fails with its failure, and makes it on the next Save', async () => {
    let foodFails = true;
    door.handlers = {
      site_setup_generate: () => PROPOSAL,
      save_site: () => 12,
      save_category: (args) => {
        if ((args.category as { name: string }).name === 'Food' && foodFails)
          throw 'Category exists';
        return 3;
      },
    };
    const { onSaved } = open();
    await takeProposal();
    click('Save');
    await screen.findByText('✗ Food: Category exists');
    expect(calls('save_category')).toEqual([
      { category: { site_id: 12, name: 'Food', description: 'd1' } },
      { category: { site_id: 12, name: 'Toys', description: 'd2' } },
    ]);
    expect(screen.getByText('Categories that will be created when you save: Food')).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();

    foodFails = false;
    click('Save');
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(calls('save_category').slice(2)).toEqual([
      { category: { site_id: 12, name: 'Food', description: 'd1' } },
    ]);
    expect(calls('analytics_set_roi_config')).toEqual([]);
  });

  it('saves changed ROI fields through their command; a failure keeps the editor and the id', async () => {
    let roiFails = true;
    door.handlers = {
      save_site: () => 7,
      analytics_set_roi_config: () => {
        if (roiFails) throw 'Site not found';
        return null;
      },
    };
    const { onSaved } = open({
      ...newSiteDefaults,
      name: 'Shop',
      settings: '{"roi_config":{"currency":"USD"}}',
    });
    openTab('4. Schedule & strategy');
    fireEvent.change(screen.getByLabelText('ROI: cost per article'), { target: { value: '0.3' } });
    click('Save');
    await screen.findByText('✗ Site not found');
    expect(onSaved).not.toHaveBeenCalled();
    expect(calls('analytics_set_roi_config')).toEqual([
      { siteId: 7, conversionValue: 25, currency: 'USD', costPerArticle: 0.3, costPerPillar: 0.2 },
    ]);
    // The ROI figures stay out of the site's own settings.
    expect(JSON.parse((calls('save_site')[0].site as { settings: string }).settings)).toEqual({
      roi_config: { currency: 'USD' },
    });

    roiFails = false;
    click('Save');
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    // The second save updates the site the first one made.
    expect((calls('save_site')[1].site as { id: number }).id).toBe(7);
  });

  it('sends the site id with the connection test, so a masked key stands for the stored one', async () => {
    door.handlers = { test_connection_values: () => '' };
    open({
      ...newSiteDefaults,
      id: 5,
      name: 'Shop',
      domain: 'shop.nl',
      webhook_url: 'https://shop.nl/quillory/ingest',
      api_key: '••••cdef',
      settings: '{"platform":"laravel"}',
    });
    openTab('2. Connect');
    expect(screen.getByRole('button', { name: 'Copy' })).toHaveProperty('disabled', true);
    expect(screen.queryByText(/This secret is short/)).toBeNull();
    click('Test the connection');
    await screen.findByText('✓ Connection OK — the site answered and accepted the secret.');
    expect(calls('test_connection_values')).toEqual([
      {
        platform: 'laravel',
        webhookUrl: 'https://shop.nl/quillory/ingest',
        apiKey: '••••cdef',
        custom: null,
        siteId: 5,
      },
    ]);
  });

  // The core's refusals are shown in the interface language, with the values they carry; the
  // hint about a missing plug-in belongs to the health route's 404 alone.
  it.each([
    [
      'a refused secret',
      "WordPress refused the secret. Enter the same secret as in WordPress under Settings → Quillory, and check that this computer's clock is right.",
      '✗ WordPress weigerde het geheim. Vul hetzelfde geheim in als in WordPress onder Instellingen → Quillory, en controleer of de klok van deze computer goed staat.',
    ],
    [
      'a wrong address',
      'The plugin answers, but not at this address (404). Articles go to …/wp-json/quillory/v1/article.',
      '✗ De plugin antwoordt, maar niet op dit adres (404). Artikelen gaan naar …/wp-json/quillory/v1/article.',
    ],
    [
      'a missing plug-in',
      'https://shop.nl/wp-json/quillory/v1/health answered 404 Not Found',
      '✗ https://shop.nl/wp-json/quillory/v1/health antwoordde 404 Not Found — WordPress antwoordde 404: de plugin is waarschijnlijk niet actief, of het adres klopt niet.',
    ],
    [
      'a server that is not the plug-in',
      'https://shop.nl/wp-json/quillory/v1/health does not answer as the Quillory plugin does. Check the address articles are sent to (Sites → Edit).',
      '✗ https://shop.nl/wp-json/quillory/v1/health antwoordt niet zoals de Quillory-plugin. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
    ],
  ])('shows %s in Dutch', async (_, refusal, shown) => {
    await loadTable('nl');
    door.handlers = {
      test_connection_values: () => {
        throw refusal;
      },
    };
    render(
      <LanguageProvider initial="nl">
        <SiteEditor
          initial={{
            ...newSiteDefaults,
            name: 'Shop',
            domain: 'shop.nl',
            webhook_url: 'https://shop.nl/wp-json/quillory/v1/nothere',
            api_key: 'wrong-secret-1234',
          }}
          languages={[{ code: 'nl', name: 'Dutch' }]}
          onClose={vi.fn()}
          onSaved={vi.fn()}
        />
      </LanguageProvider>,
    );
    openTab(/^2\. Koppelen/); // flagged: the address is not the plug-in's
    click('De verbinding testen');
    await screen.findByText(shown);
  });
});
