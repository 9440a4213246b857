<?php

namespace Quillory\ArticleInbox\Models;

use Illuminate\Database\Eloquent\Model;
use Quillory\ArticleInbox\Contracts\BlogReceivable;

class BlogPost extends Model implements BlogReceivable
{
    protected $table = 'ql_blog_posts';

    protected $fillable = [
        'category_id', 'title', 'slug', 'body', 'author', 'meta_title', 'meta_description',
        'focus_keyword', 'secondary_keywords', 'faq_items', 'article_type', 'cluster',
        'featured_image', 'published', 'published_at',
    ];

    protected $casts = [
        'secondary_keywords' => 'array',
        'faq_items' => 'array',
        'published' => 'boolean',
        'published_at' => 'datetime',
    ];

    public function category()
    {
        return $this->belongsTo(BlogCategory::class, 'category_id');
    }

    public function url()
    {
        return str_replace('{slug}', rawurlencode($this->slug), config('quillory.post_url', '/blog/{slug}'));
    }

    public static function quilloryFind(string $field, string $value)
    {
        if ($field === 'id') {
            return ctype_digit($value) ? static::query()->whereKey((int) $value)->first() : null;
        }
        return static::query()->where($field === 'title' ? 'title' : 'slug', $value)->first();
    }

    public function quilloryStore(array $article)
    {
        $category = null;
        if (!empty($article['category'])) {
            $category = BlogCategory::firstOrCreate(
                ['handle' => $article['category']['handle']],
                ['title' => $article['category']['title']]
            );
        }
        $wasPublished = (bool) $this->published;
        $this->fill([
            'title' => $article['title'],
            'slug' => $article['slug'],
            'body' => $article['body'],
            'author' => $article['author'],
            'meta_title' => $article['meta_title'],
            'meta_description' => $article['meta_description'],
            'focus_keyword' => $article['focus_keyword'],
            'secondary_keywords' => $article['secondary_keywords'],
            'faq_items' => $article['faq_items'],
            'article_type' => $article['article_type'],
            'cluster' => $article['cluster'],
            'published' => $article['published'],
        ]);
        if ($category) {
            $this->category_id = $category->id;
        }
        if ($article['featured_image'] !== null) {
            $this->featured_image = $article['featured_image'];
        }
        if ($article['published'] && !$wasPublished) {
            $this->published_at = now();
        } elseif (!$article['published']) {
            $this->published_at = null;
        }
        $this->save();
        return $this->getKey();
    }

    public static function quilloryUrlForKeyword(string $keyword)
    {
        $post = static::query()->where('published', true)->whereRaw('LOWER(focus_keyword) = ?', [$keyword])->first();
        return $post ? $post->url() : null;
    }
}
