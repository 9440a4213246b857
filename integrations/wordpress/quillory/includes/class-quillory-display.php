<?php
/**
 * What visitors see: markers resolved, product boxes, the FAQ and the page head.
 */

if (!defined('ABSPATH')) {
    exit;
}

class Quillory_Display
{
    public static function hook()
    {
        add_filter('the_content', array(__CLASS__, 'content'), 20);
        add_filter('document_title_parts', array(__CLASS__, 'title_parts'));
        add_action('wp_head', array(__CLASS__, 'head'), 1);
        add_action('wp_enqueue_scripts', array(__CLASS__, 'style'));
    }

    private static function managed_post()
    {
        $post = get_post();
        return ($post && get_post_meta($post->ID, Quillory_Receiver::MANAGED, true)) ? $post : null;
    }

    public static function content($content)
    {
        $post = self::managed_post();
        if (!$post) {
            return $content;
        }
        $content = Quillory_Text::resolve_internal_links($content, array(__CLASS__, 'link_for_keyword'), 'esc_html', 'esc_url');
        $links = get_post_meta($post->ID, '_quillory_affiliate_links', true);
        $content = preg_replace_callback(Quillory_Text::PRODUCT_BLOCK, function ($m) use ($links) {
            return self::product_box(Quillory_Text::offers_for($links, $m[1]));
        }, $content);
        return $content . self::faq_section(get_post_meta($post->ID, '_quillory_faq', true));
    }

    /** The address of the published post whose focus keyword is the key, or null. */
    public static function link_for_keyword($key)
    {
        if ($key === '') {
            return null;
        }
        $found = get_posts(array(
            'post_type' => 'post',
            'post_status' => 'publish',
            'meta_key' => '_quillory_focus_keyword',
            'meta_value' => $key,
            'numberposts' => 1,
            'fields' => 'ids',
        ));
        return $found ? get_permalink($found[0]) : null;
    }

    private static function product_box($offers)
    {
        if (!$offers) {
            return '';
        }
        $html = '<div class="quillory-product"><p class="quillory-product-title">' . esc_html($offers[0]['title']) . '</p><ul>';
        foreach ($offers as $offer) {
            $price = $offer['price'] === null ? '' : number_format_i18n($offer['price'], 2) . ' ' . $offer['currency'];
            $html .= '<li><a href="' . esc_url($offer['url']) . '" rel="sponsored nofollow noopener" target="_blank">'
                . esc_html(trim($price . ' ' . $offer['network'])) . '</a></li>';
        }
        return $html . '</ul></div>';
    }

    private static function faq_section($items)
    {
        $items = Quillory_Text::faq_items($items);
        if (!$items) {
            return '';
        }
        $html = '<section class="quillory-faq"><h2>' . esc_html__('Frequently asked questions', 'quillory') . '</h2>';
        foreach ($items as $item) {
            $html .= '<h3>' . esc_html($item['question']) . '</h3><p>' . esc_html($item['answer']) . '</p>';
        }
        return $html . '</section>';
    }

    public static function title_parts($parts)
    {
        $post = is_singular() ? self::managed_post() : null;
        $title = $post ? (string) get_post_meta($post->ID, '_quillory_meta_title', true) : '';
        if ($title !== '') {
            $parts['title'] = $title;
        }
        return $parts;
    }

    public static function head()
    {
        $post = is_singular() ? self::managed_post() : null;
        if (!$post) {
            return;
        }
        $description = (string) get_post_meta($post->ID, '_quillory_meta_description', true);
        if ($description !== '') {
            echo '<meta name="description" content="' . esc_attr($description) . '">' . "\n";
        }
        $faq = Quillory_Text::faq_items(get_post_meta($post->ID, '_quillory_faq', true));
        if ($faq) {
            echo '<script type="application/ld+json">'
                . wp_json_encode(Quillory_Text::faq_schema($faq), JSON_HEX_TAG | JSON_HEX_AMP | JSON_UNESCAPED_UNICODE)
                . "</script>\n";
        }
    }

    public static function style()
    {
        if (!is_singular() || !self::managed_post()) {
            return;
        }
        wp_register_style('quillory', false, array(), QUILLORY_VERSION);
        wp_enqueue_style('quillory');
        wp_add_inline_style('quillory', '.quillory-product{border:1px solid #ddd;border-radius:6px;padding:1em;margin:1.5em 0}'
            . '.quillory-product-title{font-weight:600;margin:0 0 .5em}.quillory-faq h3{margin-bottom:.25em}');
    }
}
