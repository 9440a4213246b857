<?php
/**
 * Pure text helpers: no WordPress calls, so they are unit-tested on their own.
 */

if (!defined('ABSPATH') && !defined('QUILLORY_TESTING')) {
    exit;
}

class Quillory_Text
{
    const INTERNAL_LINK = '/\[INTERNAL_LINK:\s*([^|\]]+?)\s*\|\s*([^\]]*?)\s*\]/u';
    const PRODUCT_BLOCK = '/\[PRODUCT_BLOCK:\s*([^\]]*?)\s*\]/u';
    const STATUSES = array('publish', 'draft', 'pending', 'future');
    const MAX_AGE = 300;

    /**
     * Whether the signature header is the HMAC-SHA256 of the raw body under the secret. An empty
     * secret never verifies: a body signed with the empty key must not be accepted.
     */
    public static function signature_ok($secret, $raw_body, $signature)
    {
        if (!is_string($secret) || $secret === '' || !is_string($signature) || $signature === '') {
            return false;
        }
        return hash_equals(hash_hmac('sha256', (string) $raw_body, $secret), strtolower(trim($signature)));
    }

    /**
     * The text the sender signed. With the X-Quillory-Timestamp header: the timestamp, a dot and
     * the raw body, and for a price update the post id and a dot before the body, so a copy can
     * neither be replayed later nor sent to another post. Without it (earlier senders): the raw
     * body alone.
     */
    public static function signed_text($raw_body, $timestamp, $post_id = null)
    {
        $timestamp = is_string($timestamp) ? trim($timestamp) : '';
        if ($timestamp === '') {
            return (string) $raw_body;
        }
        return $timestamp . '.' . ($post_id === null ? '' : $post_id . '.') . $raw_body;
    }

    /** Whether a sent timestamp (Unix seconds) lies within five minutes of now; none is fine. */
    public static function timestamp_fresh($timestamp, $now)
    {
        $timestamp = is_string($timestamp) ? trim($timestamp) : '';
        if ($timestamp === '') {
            return true;
        }
        return ctype_digit($timestamp) && strlen($timestamp) <= 12
            && abs((int) $now - (int) $timestamp) <= self::MAX_AGE;
    }

    /** Whether an IPv4 address is link-local (169.254/16, where cloud metadata services answer). */
    public static function is_link_local($ip)
    {
        $parts = explode('.', (string) $ip);
        return count($parts) === 4 && $parts[0] === '169' && $parts[1] === '254';
    }

    /** Whether an Authorization header, when one is sent, carries the secret as bearer token. */
    public static function bearer_ok($secret, $authorization)
    {
        if ($authorization === null || $authorization === '') {
            return true;
        }
        if (!preg_match('/^Bearer\s+(.+)$/i', trim($authorization), $m)) {
            return false;
        }
        return is_string($secret) && $secret !== '' && hash_equals($secret, $m[1]);
    }

    /** The post status to store; anything unknown becomes a draft rather than going live. */
    public static function post_status($status)
    {
        return in_array($status, self::STATUSES, true) ? $status : 'draft';
    }

    /**
     * Replaces every internal-link marker: $resolve(key) gives the address of the published
     * article for that focus keyword, or null; without one the anchor stays as plain text.
     */
    public static function resolve_internal_links($html, $resolve, $escape_html, $escape_url)
    {
        return preg_replace_callback(self::INTERNAL_LINK, function ($m) use ($resolve, $escape_html, $escape_url) {
            $anchor = $m[1];
            $url = $resolve(self::normalize_keyword(self::marker_text($m[2])));
            if (!$url) {
                return $escape_html($anchor);
            }
            return '<a href="' . $escape_url($url) . '">' . $escape_html($anchor) . '</a>';
        }, (string) $html);
    }

    /** A part of a marker as text: it stands in the HTML escaped. */
    public static function marker_text($text)
    {
        return html_entity_decode((string) $text, ENT_QUOTES | ENT_HTML5, 'UTF-8');
    }

    public static function normalize_keyword($keyword)
    {
        $keyword = trim(preg_replace('/\s+/u', ' ', (string) $keyword));
        return function_exists('mb_strtolower') ? mb_strtolower($keyword, 'UTF-8') : strtolower($keyword);
    }

    /**
     * The offers stored for a product marker: entries of affiliate_links ({EAN: {network: entry}})
     * whose EAN is the name or whose title equals it (case-insensitive); the name as the marker
     * holds it.
     */
    public static function offers_for($links, $name)
    {
        $name = self::marker_text($name);
        $offers = array();
        if (!is_array($links)) {
            return $offers;
        }
        $wanted = self::normalize_keyword($name);
        foreach ($links as $ean => $networks) {
            if (!is_array($networks)) {
                continue;
            }
            foreach ($networks as $network => $entry) {
                if (!is_array($entry) || empty($entry['url'])) {
                    continue;
                }
                $title = isset($entry['title']) ? (string) $entry['title'] : '';
                if ((string) $ean === trim($name) || ($title !== '' && self::normalize_keyword($title) === $wanted)) {
                    $offers[] = array(
                        'network' => (string) $network,
                        'title' => $title !== '' ? $title : (string) $ean,
                        'price' => isset($entry['price']) && is_numeric($entry['price']) ? (float) $entry['price'] : null,
                        'currency' => isset($entry['currency']) ? (string) $entry['currency'] : 'EUR',
                        'url' => (string) $entry['url'],
                    );
                }
            }
        }
        return $offers;
    }

    /** FAQ entries with a question and an answer, as texts. */
    public static function faq_items($items)
    {
        $out = array();
        if (!is_array($items)) {
            return $out;
        }
        foreach ($items as $item) {
            if (!is_array($item) || !isset($item['question'], $item['answer'])) {
                continue;
            }
            $q = trim((string) $item['question']);
            $a = trim((string) $item['answer']);
            if ($q !== '' && $a !== '') {
                $out[] = array('question' => $q, 'answer' => $a);
            }
        }
        return $out;
    }

    /** The FAQPage structured data for the items (plain texts; the caller encodes it). */
    public static function faq_schema($items)
    {
        $entities = array();
        foreach (self::faq_items($items) as $item) {
            $entities[] = array(
                '@type' => 'Question',
                'name' => $item['question'],
                'acceptedAnswer' => array('@type' => 'Answer', 'text' => $item['answer']),
            );
        }
        return array('@context' => 'https://schema.org', '@type' => 'FAQPage', 'mainEntity' => $entities);
    }

    /** The bytes of a data URL or bare Base64 text, or null when it is not valid Base64. */
    public static function decode_image_data($data)
    {
        $data = (string) $data;
        if (strncmp($data, 'data:', 5) === 0) {
            $comma = strpos($data, ',');
            if ($comma === false || strpos(substr($data, 0, $comma), ';base64') === false) {
                return null;
            }
            $data = substr($data, $comma + 1);
        }
        $bytes = base64_decode(preg_replace('/\s+/', '', $data), true);
        return ($bytes === false || $bytes === '') ? null : $bytes;
    }

    /** The image type of the bytes when they are a JPEG, PNG, GIF or WebP image, else null. */
    public static function image_mime($bytes)
    {
        $info = @getimagesizefromstring($bytes);
        if (!$info || empty($info['mime'])) {
            return null;
        }
        $allowed = array('image/jpeg' => 'jpg', 'image/png' => 'png', 'image/gif' => 'gif', 'image/webp' => 'webp');
        return isset($allowed[$info['mime']]) ? $info['mime'] : null;
    }

    public static function extension_for($mime)
    {
        $map = array('image/jpeg' => 'jpg', 'image/png' => 'png', 'image/gif' => 'gif', 'image/webp' => 'webp');
        return isset($map[$mime]) ? $map[$mime] : 'img';
    }
}
