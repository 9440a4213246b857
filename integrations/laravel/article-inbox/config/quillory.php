<?php

return [
    // Without a secret the ingest route answers 503: it is switched off.
    'ingest_secret' => env('QUILLORY_INGEST_SECRET'),

    // The route is POST /{base_url}/ingest.
    'base_url' => env('QUILLORY_BASE_URL', 'quillory'),

    // Where rehosted featured images are stored.
    'storage_disk' => env('QUILLORY_STORAGE_DISK', 'public'),

    // "slug" or "title": how a resent article finds the post to update.
    'dedupe_on' => env('QUILLORY_DEDUPE_ON', 'slug'),

    // The model that receives the articles; it implements BlogReceivable.
    'post_model' => env('QUILLORY_POST_MODEL', \Quillory\ArticleInbox\Models\BlogPost::class),

    // The address of a post, for internal links and cluster links; {slug} is replaced.
    'post_url' => '/blog/{slug}',

    // Featured images larger than this are not rehosted.
    'max_image_bytes' => 10 * 1024 * 1024,
];
