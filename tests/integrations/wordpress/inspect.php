<?php
// Test only: lets the tests read what the plug-in stored and switch its secret.
add_action('rest_api_init', function () {
    register_rest_route('quillory-test/v1', '/post/(?P<id>\d+)', array(
        'methods' => 'GET',
        'permission_callback' => '__return_true',
        'callback' => function ($request) {
            $post = get_post((int) $request['id']);
            if (!$post) {
                return new WP_Error('none', 'none', array('status' => 404));
            }
            return array(
                'status' => $post->post_status,
                'date_gmt' => $post->post_date_gmt,
                'title' => $post->post_title,
                'name' => $post->post_name,
                'excerpt' => $post->post_excerpt,
                'content' => $post->post_content,
                'tags' => wp_get_post_tags($post->ID, array('fields' => 'names')),
                'categories' => wp_get_post_categories($post->ID, array('fields' => 'names')),
                'focus_keyword' => get_post_meta($post->ID, '_quillory_focus_keyword', true),
                'thumbnail_alt' => get_post_meta((int) get_post_thumbnail_id($post->ID), '_wp_attachment_image_alt', true),
                'has_thumbnail' => has_post_thumbnail($post->ID),
                'thumbnail_mime' => (string) get_post_mime_type((int) get_post_thumbnail_id($post->ID)),
                'webp_editor' => wp_image_editor_supports(array('mime_type' => 'image/webp')),
                'permalink' => get_permalink($post->ID),
                'affiliate_links' => get_post_meta($post->ID, '_quillory_affiliate_links', true),
            );
        },
    ));
    // Deleted for good, as "Delete permanently" in the editor does.
    register_rest_route('quillory-test/v1', '/post/(?P<id>\d+)', array(
        'methods' => 'DELETE',
        'permission_callback' => '__return_true',
        'callback' => function ($request) {
            return (bool) wp_delete_post((int) $request['id'], true);
        },
    ));
    register_rest_route('quillory-test/v1', '/count', array(
        'methods' => 'GET',
        'permission_callback' => '__return_true',
        'callback' => function () {
            return array_sum((array) wp_count_posts('post'));
        },
    ));
    register_rest_route('quillory-test/v1', '/secret', array(
        'methods' => 'POST',
        'permission_callback' => '__return_true',
        'callback' => function ($request) {
            update_option('quillory_secret', (string) $request->get_param('secret'));
            return true;
        },
    ));
});
