<?php

namespace Quillory\ArticleInbox\Support;

class Markers
{
    const INTERNAL_LINK = '/\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|\s*([^\]]*?)\s*\]/u';

    public static function keyword(string $text): string
    {
        return mb_strtolower(trim(preg_replace('/\s+/u', ' ', $text)), 'UTF-8');
    }

    /**
     * Every internal-link marker becomes a link to the post $resolve finds for its key, or its
     * anchor as plain text.
     */
    public static function resolve(string $html, callable $resolve): string
    {
        return preg_replace_callback(self::INTERNAL_LINK, function ($m) use ($resolve) {
            // The anchor is article HTML already: its references stay as they are.
            $anchor = e($m[1], false);
            // The key stands in the HTML escaped; the lookup wants the keyword itself.
            $url = $resolve(self::keyword(html_entity_decode($m[2], ENT_QUOTES | ENT_HTML5, 'UTF-8')));
            return $url ? '<a href="' . e($url) . '">' . $anchor . '</a>' : $anchor;
        }, $html);
    }

    /** FAQ entries that have both a question and an answer. */
    public static function faq($items): array
    {
        $out = [];
        foreach (is_array($items) ? $items : [] as $item) {
            if (is_array($item) && isset($item['question'], $item['answer'])
                && is_string($item['question']) && is_string($item['answer'])
                && trim($item['question']) !== '' && trim($item['answer']) !== '') {
                $out[] = ['question' => trim($item['question']), 'answer' => trim($item['answer'])];
            }
        }
        return $out;
    }
}
