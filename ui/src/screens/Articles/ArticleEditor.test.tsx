import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setBridge, type Article } from '../../bridge';
import { LanguageProvider } from '../../i18n';
import { loadTable } from '../../i18n/translate';
import { fakeBridge, type FakeDoor } from '../../testing/fakeDoor';
import { untranslated } from '../../testing/translated';
import { ArticleEditor } from './ArticleEditor';

// The core's refusal of article HTML whose check would cost far more than its length.
const TOO_COMPLEX =
  'This HTML is too complex to check safely: it would take far more time or memory than HTML ' +
  'of its length needs. Simplify deeply nested or repeated formatting and try again.';

const ARTICLE: Article = {
  id: 1,
  site_id: 1,
  brief_id: null,
  title: 'Best tents',
  slug: 'best-tents',
  content: '<p>Stored text</p>',
  excerpt: '',
  meta_title: '',
  meta_description: '',
  focus_keyword: '',
  secondary_keywords: '[]',
  article_type: 'standard',
  faq_items: '[]',
  featured_image: null,
  status: 'draft',
  publish_at: null,
  wordpress_post_id: null,
  published_at: null,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
};

let door: FakeDoor;

beforeEach(() => {
  const fake = fakeBridge();
  door = fake.door;
  door.handlers.list_translations = () => [];
  setBridge(fake.bridge);
});

afterEach(() => {
  cleanup();
  setBridge(null);
});

describe('saving the article', () => {
  it('shows a refused text in the language of the screen and keeps the edit', async () => {
    expect(untranslated([TOO_COMPLEX])).toEqual([]);
    await loadTable('nl');
    door.handlers.update_article = () => {
      throw TOO_COMPLEX;
    };
    render(
      <LanguageProvider initial="nl">
        <ArticleEditor
          initial={{ article: ARTICLE, checks: [], briefStatus: null }}
          categories={[]}
          onBack={() => {}}
          onChanged={() => {}}
        />
      </LanguageProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'HTML' }));
    const edited = '<p>Edited text' + '<b>'.repeat(3) + '</p>';
    fireEvent.change(screen.getByRole('textbox', { name: 'HTML' }), {
      target: { value: edited },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Opslaan' }));
    await waitFor(() =>
      expect(screen.getByText(/Deze HTML is te complex om veilig te controleren/)).toBeTruthy(),
    );
    expect(door.callsOf('update_article')[0].args).toMatchObject({
      article: { content: edited },
    });
    expect((screen.getByRole('textbox', { name: 'HTML' }) as HTMLTextAreaElement).value).toBe(
      edited,
    );
  });
});
