<?php

namespace Quillory\ArticleInbox\Http\Controllers;

use Illuminate\Http\JsonResponse;
use Illuminate\Http\Request;
use Illuminate\Routing\Controller;
use Quillory\ArticleInbox\Contracts\BlogReceivable;
use Quillory\ArticleInbox\Support\ImageRehoster;
use Quillory\ArticleInbox\Support\Markers;

class IngestController extends Controller
{
    const MAX_AGE = 300;

    public function __invoke(Request $request, ImageRehoster $images): JsonResponse
    {
        $secret = (string) config('quillory.ingest_secret');
        if ($secret === '') {
            return response()->json(['message' => 'Ingest is disabled: set QUILLORY_INGEST_SECRET.'], 503);
        }
        if (!$this->authorized($request, $secret)) {
            return response()->json(['message' => 'Unauthorized.'], 401);
        }
        if (!$this->fresh($request)) {
            return response()->json([
                'message' => 'The request is older than five minutes: check the clocks of this server and of the sending computer.',
            ], 401);
        }

        $data = json_decode($request->getContent(), true);
        $data = is_array($data) ? $data : [];
        $text = function ($key) use ($data) {
            return isset($data[$key]) && is_scalar($data[$key]) ? trim((string) $data[$key]) : '';
        };
        $missing = array_values(array_filter(['title', 'body', 'handle'], function ($key) use ($text) {
            return $text($key) === '';
        }));
        if ($missing) {
            return response()->json([
                'message' => 'The article is incomplete.',
                'errors' => array_fill_keys($missing, ['This field is required.']),
            ], 422);
        }

        /** @var class-string<BlogReceivable> $model */
        $model = config('quillory.post_model');
        $dedupe = config('quillory.dedupe_on') === 'title' ? 'title' : 'slug';
        $slug = $text('handle');
        // A resent article names the post it made: that post is updated whatever its slug or
        // title became, and when it is gone the sender is told so instead of a second post made.
        $postId = $text('post_id');
        if ($postId !== '') {
            $found = $model::quilloryFind('id', $postId);
            if (!$found) {
                return response()->json([
                    'message' => 'The post to update was not found.',
                    'missing_post_id' => $postId,
                ], 404);
            }
        } else {
            $found = $model::quilloryFind($dedupe, $dedupe === 'title' ? $text('title') : $slug);
        }
        $post = $found ?: new $model();

        $faq = Markers::faq($data['faq_items'] ?? []);
        $body = Markers::resolve((string) $data['body'], function ($keyword) use ($model) {
            return $model::quilloryUrlForKeyword($keyword);
        });
        if ($faq) {
            $body .= view('quillory::faq', ['items' => $faq])->render();
        }

        $image = null;
        if ($text('featured_image_url') !== '') {
            $image = $images->rehost($text('featured_image_url'), $slug);
        }

        $category = null;
        if ($text('blog_title') !== '') {
            $handle = $text('blog_handle') !== '' ? $text('blog_handle') : \Illuminate\Support\Str::slug($text('blog_title'));
            $category = ['title' => $text('blog_title'), 'handle' => $handle];
        }

        $keywords = array_values(array_filter($data['secondary_keywords'] ?? [], 'is_string'));
        $id = $post->quilloryStore([
            'title' => $text('title'),
            'slug' => $slug,
            'body' => $body,
            'author' => $text('author') !== '' ? $text('author') : 'Quillory',
            'meta_title' => $text('meta_title'),
            'meta_description' => $text('meta_description'),
            'focus_keyword' => Markers::keyword($text('focus_keyword')),
            'secondary_keywords' => $keywords,
            'faq_items' => $faq,
            'article_type' => $text('article_type') !== '' ? $text('article_type') : 'informational',
            'cluster' => $text('cluster') !== '' ? $text('cluster') : null,
            'category' => $category,
            'featured_image' => $image,
            'published' => ($data['published'] ?? false) === true,
        ]);

        return response()->json(['post_id' => $id], $found ? 200 : 201);
    }

    /**
     * The secret header, the bearer token and the signature must all match. With
     * X-Quillory-Timestamp the signature covers the timestamp, a dot and the raw body; without it
     * (earlier senders) the raw body alone.
     */
    private function authorized(Request $request, string $secret): bool
    {
        $given = (string) $request->header('X-Quillory-Secret', '');
        $bearer = (string) $request->bearerToken();
        $signature = strtolower(trim((string) $request->header('X-Webhook-Signature', '')));
        $timestamp = (string) $request->header('X-Quillory-Timestamp', '');
        $signed = $timestamp === '' ? $request->getContent() : $timestamp . '.' . $request->getContent();
        return $given !== '' && hash_equals($secret, $given)
            && $bearer !== '' && hash_equals($secret, $bearer)
            && $signature !== '' && hash_equals(hash_hmac('sha256', $signed, $secret), $signature);
    }

    /** A signed timestamp within five minutes of now, so a copied request cannot be replayed later. */
    private function fresh(Request $request): bool
    {
        $timestamp = (string) $request->header('X-Quillory-Timestamp', '');
        if ($timestamp === '') {
            return true;
        }
        return ctype_digit($timestamp) && strlen($timestamp) <= 12
            && abs(time() - (int) $timestamp) <= self::MAX_AGE;
    }
}
