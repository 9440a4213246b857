// Fixed texts of the site editor that several of its parts use.

export const PLATFORMS = ['wordpress', 'laravel', 'shopify', 'custom'] as const;
export type Platform = (typeof PLATFORMS)[number];

export interface PlatformGuide {
  // A product name, shown as it is.
  title: string;
  tagline: string;
  steps: [string, string, string];
}

export const platformGuides: Record<Platform, PlatformGuide> = {
  wordpress: {
    title: 'WordPress',
    tagline: 'The most complete option: scheduling, images, internal links and price updates.',
    steps: [
      'Download the plugin below, then in WordPress: Plugins → Add New → Upload Plugin → Activate.',
      "Create a secret with the button below and paste the same secret in the plugin's settings page.",
      "Press 'Use the suggested address', then Test.",
    ],
  },
  laravel: {
    title: 'Laravel',
    tagline: 'Your own Laravel application receives the articles through a small package.',
    steps: [
      'Install the package in your project (download below, or composer require quillory/article-inbox) and run the migrations.',
      'Create a secret with the button below and add it to your .env as QUILLORY_INGEST_SECRET.',
      "Press 'Use the suggested address', then Test.",
    ],
  },
  shopify: {
    title: 'Shopify',
    tagline:
      'Articles go through the Quillory Shopify app; the Liquid bundle shows related articles in your theme.',
    steps: [
      'Install the Liquid bundle in your theme (download below).',
      'Enter the address of your Quillory Shopify app (…/api/article) and its secret.',
      'Press Test. Publishing to Shopify has not been tested against a real store yet.',
    ],
  },
  custom: {
    title: 'Custom API',
    tagline: 'Send articles to your own API: any address, any key.',
    steps: [
      'Enter the address of your API. It must accept a POST request with JSON.',
      'Choose how it expects the key (Bearer token, a header or a signature) and paste the key.',
      "Press 'Send a test draft' to see what your API answers.",
    ],
  },
};

// The eight setup questions with their examples. The core pairs the answers with the same
// English questions, by position.
export const setupQuestions: readonly { question: string; example: string }[] = [
  {
    question: 'What is this website about? (the subject, what you offer or sell)',
    example: 'e.g. An online shop for dog food and accessories in the Netherlands.',
  },
  {
    question: 'Who are your readers or customers?',
    example: 'e.g. Dog owners aged 25-55, often first-time owners who want practical advice.',
  },
  {
    question: 'What should the articles achieve? (traffic, sales, authority)',
    example: 'e.g. Mostly organic traffic, plus a few articles that help people choose a product.',
  },
  {
    question: 'How should the articles sound? (tone, formal or informal)',
    example: "e.g. Friendly and direct, informal ('je'), no jargon.",
  },
  {
    question: 'Words or phrases to always use, and words never to use',
    example: "e.g. Always: 'puppy', 'brokken'. Never: 'goedkoop', 'beste ooit'.",
  },
  {
    question: 'Rules or facts the writer must respect (prices, claims, brand rules)',
    example: 'e.g. Prices in euros, never give medical advice, always recommend asking a vet.',
  },
  {
    question: 'Which topics or categories do you write about?',
    example: 'e.g. Food, training, health, accessories.',
  },
  {
    question:
      'How many articles per week, and how involved do you want to be? (check every article, only the weak ones, or let the AI publish)',
    example: 'e.g. 5 per week; I only want to check the weaker ones.',
  },
];

// The variables a custom body template may use.
export const TEMPLATE_VARIABLES = [
  'title',
  'content',
  'slug',
  'excerpt',
  'meta_title',
  'meta_description',
  'focus_keyword',
  'secondary_keywords',
  'faq_items',
  'featured_image_url',
  'featured_image_alt',
  'status',
  'published',
  'publish_date',
  'category',
  'cluster',
  'article_type',
  'language',
  'domain',
  'id',
];

export const TEMPLATE_PLACEHOLDER = `{
  "headline": "{{title}}",
  "html": "{{content}}",
  "tags": "{{secondary_keywords}}",
  "live": "{{published}}"
}`;

export const REVIEW_MODES: readonly [string, string][] = [
  ['', 'Use the default (Settings)'],
  ['draft', 'First draft'],
  ['smart', 'Smart (default)'],
  ['autopilot', 'Autopilot'],
];

export const SEARCH_INTENTS = ['informational', 'practical', 'checklist', 'comparison'] as const;

export const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;
