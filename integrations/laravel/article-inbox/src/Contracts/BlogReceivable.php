<?php

namespace Quillory\ArticleInbox\Contracts;

/**
 * A model of your own that receives Quillory's articles (set QUILLORY_POST_MODEL to it).
 */
interface BlogReceivable
{
    /**
     * The post to update for an incoming article, or null. $field is "id" (the id quilloryStore
     * returned, for an article sent again), "slug" or "title".
     */
    public static function quilloryFind(string $field, string $value);

    /**
     * Stores the article and returns the post's id. $article holds title, slug, body (links and
     * FAQ already rendered), excerpt-free meta fields, keywords, FAQ items, article_type,
     * cluster, category (array with title and handle, or null), featured_image (a URL or null),
     * published (bool) and author. Texts are as received: escape them where you print them.
     */
    public function quilloryStore(array $article);

    /** The address of the published post whose focus keyword is $keyword, or null. */
    public static function quilloryUrlForKeyword(string $keyword);
}
