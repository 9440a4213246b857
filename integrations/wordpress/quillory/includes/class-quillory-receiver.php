<?php
/**
 * The REST routes under /wp-json/quillory/v1/: health, article and update-prices/{id}.
 */

if (!defined('ABSPATH')) {
    exit;
}

class Quillory_Receiver
{
    const NS = 'quillory/v1';
    const MAX_IMAGE_BYTES = 10485760;
    const MAX_REDIRECTS = 3;
    const MANAGED = '_quillory_managed';

    public static function register_routes()
    {
        register_rest_route(self::NS, '/health', array(
            'methods' => 'GET',
            'callback' => array(__CLASS__, 'health'),
            'permission_callback' => '__return_true',
        ));
        register_rest_route(self::NS, '/article', array(
            'methods' => 'POST',
            'callback' => array(__CLASS__, 'article'),
            'permission_callback' => array(__CLASS__, 'authorize'),
        ));
        register_rest_route(self::NS, '/update-prices/(?P<id>\d+)', array(
            'methods' => 'POST',
            'callback' => array(__CLASS__, 'update_prices'),
            'permission_callback' => array(__CLASS__, 'authorize_prices'),
        ));
    }

    public static function health()
    {
        return new WP_REST_Response(array('plugin' => 'quillory', 'version' => QUILLORY_VERSION, 'status' => 'ok'), 200);
    }

    /** Every write needs a configured secret, a valid signature and, when sent, the right bearer token. */
    public static function authorize(WP_REST_Request $request)
    {
        return self::check_signed($request, null);
    }

    /** A price update is signed for the post in its address, so it cannot be sent to another. */
    public static function authorize_prices(WP_REST_Request $request)
    {
        return self::check_signed($request, (string) $request['id']);
    }

    private static function check_signed(WP_REST_Request $request, $post_id)
    {
        $secret = (string) get_option('quillory_secret', '');
        if ($secret === '') {
            return new WP_Error('quillory_no_secret', 'Set a secret in Settings → Quillory first.', array('status' => 401));
        }
        if (!Quillory_Text::bearer_ok($secret, $request->get_header('authorization'))) {
            return new WP_Error('quillory_bad_token', 'The token does not match.', array('status' => 401));
        }
        $timestamp = $request->get_header('x_quillory_timestamp');
        $signed = Quillory_Text::signed_text($request->get_body(), $timestamp, $post_id);
        if (!Quillory_Text::signature_ok($secret, $signed, $request->get_header('x_webhook_signature'))) {
            return new WP_Error('quillory_bad_signature', 'The signature does not match.', array('status' => 401));
        }
        if (!Quillory_Text::timestamp_fresh($timestamp, time())) {
            return new WP_Error('quillory_stale', 'The request is older than five minutes: check the clocks of this server and of the sending computer.', array('status' => 401));
        }
        return true;
    }

    public static function article(WP_REST_Request $request)
    {
        $body = trim($request->get_body());
        $data = json_decode($body, true);
        // A request that passed the checks but carries no article is the app's connection test:
        // the address and the secret are right, and nothing is stored.
        if ($body === '' || $data === array()) {
            return self::health();
        }
        if (!is_array($data)) {
            return new WP_Error('quillory_bad_body', 'The body is not a JSON object.', array('status' => 400));
        }
        $text = function ($key) use ($data) {
            return isset($data[$key]) && is_scalar($data[$key]) ? (string) $data[$key] : '';
        };
        $title = $text('title');
        if ($title === '' || $text('content') === '') {
            return new WP_Error('quillory_incomplete', 'Title and content are required.', array('status' => 422));
        }

        // Text fields are stored as given and escaped where they are printed.
        $existing = self::find_post($text('wordpress_post_id'), $text('slug'));
        $status = Quillory_Text::post_status($text('status'));
        $post = array(
            'post_type' => 'post',
            'post_title' => $title,
            'post_name' => sanitize_title($text('slug') !== '' ? $text('slug') : $title),
            'post_excerpt' => $text('excerpt'),
            'post_content' => wp_kses_post($text('content')),
            'post_status' => $status,
        );
        if ($status === 'future') {
            $when = strtotime($text('publish_date'));
            if ($when === false) {
                $post['post_status'] = 'publish';
            } else {
                $post['post_date_gmt'] = gmdate('Y-m-d H:i:s', $when);
                $post['post_date'] = get_date_from_gmt($post['post_date_gmt']);
                $post['edit_date'] = true;
            }
        }
        if ($post['post_status'] === 'publish' && $existing && get_post_status($existing) === 'future') {
            // Live now: a date left in the future would keep WordPress scheduling it.
            $post['post_date_gmt'] = gmdate('Y-m-d H:i:s');
            $post['post_date'] = get_date_from_gmt($post['post_date_gmt']);
            $post['edit_date'] = true;
        }
        $category = (int) get_option('quillory_default_category', 0);
        if ($category > 0) {
            $post['post_category'] = array($category);
        }
        $keywords = isset($data['secondary_keywords']) && is_array($data['secondary_keywords'])
            ? array_values(array_filter(array_map('trim', array_filter($data['secondary_keywords'], 'is_string'))))
            : array();
        $post['tags_input'] = $keywords;

        if ($existing) {
            $post['ID'] = $existing;
            $id = wp_update_post(wp_slash($post), true);
        } else {
            $id = wp_insert_post(wp_slash($post), true);
        }
        if (is_wp_error($id)) {
            return new WP_Error('quillory_save_failed', $id->get_error_message(), array('status' => 500));
        }

        update_post_meta($id, self::MANAGED, 1);
        update_post_meta($id, '_quillory_focus_keyword', wp_slash(Quillory_Text::normalize_keyword($text('focus_keyword'))));
        update_post_meta($id, '_quillory_secondary_keywords', wp_slash($keywords));
        update_post_meta($id, '_quillory_meta_title', wp_slash($text('meta_title')));
        update_post_meta($id, '_quillory_meta_description', wp_slash($text('meta_description')));
        update_post_meta($id, '_quillory_article_type', sanitize_key($text('article_type')));
        update_post_meta($id, '_quillory_faq', wp_slash(Quillory_Text::faq_items(isset($data['faq_items']) ? $data['faq_items'] : array())));

        $image = self::featured_image($id, $data, $text('featured_image_alt') !== '' ? $text('featured_image_alt') : $title);
        $reply = array('wordpress_post_id' => $id, 'url' => get_permalink($id));
        if (is_wp_error($image)) {
            $reply['image_error'] = $image->get_error_message();
        }
        return new WP_REST_Response($reply, $existing ? 200 : 201);
    }

    /** Stores affiliate_links on a post this plug-in made; the product boxes are drawn from them. */
    public static function update_prices(WP_REST_Request $request)
    {
        $id = (int) $request['id'];
        if (!$id || !get_post($id) || !get_post_meta($id, self::MANAGED, true)) {
            return new WP_Error('quillory_unknown_post', 'No post of Quillory has this id.', array('status' => 404));
        }
        $data = json_decode($request->get_body(), true);
        if (!is_array($data) || !isset($data['affiliate_links']) || !is_array($data['affiliate_links'])) {
            return new WP_Error('quillory_bad_body', 'affiliate_links must be an object.', array('status' => 422));
        }
        update_post_meta($id, '_quillory_affiliate_links', wp_slash($data['affiliate_links']));
        return new WP_REST_Response(array('wordpress_post_id' => $id, 'updated' => true), 200);
    }

    /** The post to update: the one named by id when this plug-in made it, else ours with the slug. */
    private static function find_post($id, $slug)
    {
        if ($id !== '' && ctype_digit($id) && get_post((int) $id) && get_post_meta((int) $id, self::MANAGED, true)) {
            return (int) $id;
        }
        if ($id === '' && $slug !== '') {
            $found = get_posts(array(
                'name' => sanitize_title($slug),
                'post_type' => 'post',
                'post_status' => 'any',
                'meta_key' => self::MANAGED,
                'numberposts' => 1,
                'fields' => 'ids',
            ));
            if ($found) {
                return (int) $found[0];
            }
        }
        return 0;
    }

    /**
     * The bytes of an image address. Redirects are followed here, one hop at a time, so that each
     * hop passes WordPress's own check and ours: WordPress lets 169.254/16 through, and the cloud
     * metadata service answers there.
     */
    private static function fetch_image($url)
    {
        for ($hop = 0; $hop <= self::MAX_REDIRECTS; $hop++) {
            if (!wp_http_validate_url($url) || self::reaches_link_local($url)) {
                return new WP_Error('quillory_image', 'The image address is not allowed.');
            }
            $reply = wp_safe_remote_get($url, array(
                'timeout' => 20,
                'redirection' => 0,
                'limit_response_size' => self::MAX_IMAGE_BYTES + 1,
            ));
            if (is_wp_error($reply)) {
                return $reply;
            }
            $code = (int) wp_remote_retrieve_response_code($reply);
            $location = wp_remote_retrieve_header($reply, 'location');
            if ($code >= 300 && $code < 400 && is_string($location) && $location !== '') {
                $url = WP_Http::make_absolute_url($location, $url);
                continue;
            }
            if ($code !== 200) {
                return new WP_Error('quillory_image', 'The image could not be fetched.');
            }
            return wp_remote_retrieve_body($reply);
        }
        return new WP_Error('quillory_image', 'The image address redirects too often.');
    }

    private static function reaches_link_local($url)
    {
        $host = (string) parse_url($url, PHP_URL_HOST);
        $ip = filter_var($host, FILTER_VALIDATE_IP) ? $host : gethostbyname($host);
        return Quillory_Text::is_link_local($ip);
    }

    /**
     * A JPEG or PNG converted to WebP when the server's image editor can write WebP; the
     * original bytes otherwise, or when the conversion fails.
     */
    private static function as_webp($bytes, $mime)
    {
        if (!in_array($mime, array('image/jpeg', 'image/png'), true)
            || !wp_image_editor_supports(array('mime_type' => 'image/webp'))) {
            return array($bytes, $mime);
        }
        require_once ABSPATH . 'wp-admin/includes/file.php';
        $source = wp_tempnam('quillory-image');
        $target = $source . '.webp';
        $converted = null;
        if ($source && file_put_contents($source, $bytes) !== false) {
            $editor = wp_get_image_editor($source, array('mime_type' => $mime));
            if (!is_wp_error($editor)) {
                $saved = $editor->save($target, 'image/webp');
                if (!is_wp_error($saved) && !empty($saved['path']) && is_readable($saved['path'])) {
                    $converted = file_get_contents($saved['path']);
                }
            }
        }
        foreach (array($source, $target) as $file) {
            if ($file && file_exists($file)) {
                unlink($file);
            }
        }
        if (!is_string($converted) || $converted === '' || Quillory_Text::image_mime($converted) !== 'image/webp') {
            return array($bytes, $mime);
        }
        return array($converted, 'image/webp');
    }

    private static function featured_image($post_id, $data, $alt)
    {
        $bytes = null;
        $url = isset($data['featured_image_url']) && is_string($data['featured_image_url']) ? $data['featured_image_url'] : '';
        $b64 = isset($data['featured_image_base64']) && is_string($data['featured_image_base64']) ? $data['featured_image_base64'] : '';
        if ($url === '' && $b64 === '') {
            return null;
        }
        if ($url !== '') {
            $bytes = self::fetch_image($url);
            if (is_wp_error($bytes)) {
                return $bytes;
            }
        } else {
            $bytes = Quillory_Text::decode_image_data($b64);
        }
        if ($bytes === null || $bytes === '' || strlen($bytes) > self::MAX_IMAGE_BYTES) {
            return new WP_Error('quillory_image', 'The image is empty or too large.');
        }
        $mime = Quillory_Text::image_mime($bytes);
        if (!$mime) {
            return new WP_Error('quillory_image', 'The file is not an image.');
        }
        list($bytes, $mime) = self::as_webp($bytes, $mime);
        $name = sanitize_file_name(get_post_field('post_name', $post_id) . '.' . Quillory_Text::extension_for($mime));
        $upload = wp_upload_bits($name, null, $bytes);
        if (!empty($upload['error'])) {
            return new WP_Error('quillory_image', $upload['error']);
        }
        require_once ABSPATH . 'wp-admin/includes/image.php';
        $attachment = wp_insert_attachment(array(
            'post_mime_type' => $mime,
            'post_title' => sanitize_text_field($alt),
            'post_status' => 'inherit',
        ), $upload['file'], $post_id, true);
        if (is_wp_error($attachment)) {
            return $attachment;
        }
        wp_update_attachment_metadata($attachment, wp_generate_attachment_metadata($attachment, $upload['file']));
        update_post_meta($attachment, '_wp_attachment_image_alt', sanitize_text_field($alt));
        set_post_thumbnail($post_id, $attachment);
        return $attachment;
    }
}
