<?php
/**
 * Settings → Quillory: the shared secret and the default category.
 */

if (!defined('ABSPATH')) {
    exit;
}

class Quillory_Settings
{
    public static function hook()
    {
        add_action('admin_menu', array(__CLASS__, 'menu'));
        add_action('admin_init', array(__CLASS__, 'register'));
    }

    public static function menu()
    {
        add_options_page('Quillory', 'Quillory', 'manage_options', 'quillory', array(__CLASS__, 'page'));
    }

    public static function register()
    {
        register_setting('quillory', 'quillory_secret', array(
            'type' => 'string',
            'sanitize_callback' => array(__CLASS__, 'sanitize_secret'),
            'show_in_rest' => false,
        ));
        register_setting('quillory', 'quillory_default_category', array(
            'type' => 'integer',
            'sanitize_callback' => 'absint',
            'show_in_rest' => false,
        ));
    }

    /** An empty field keeps the stored secret: the page never prints it back. */
    public static function sanitize_secret($value)
    {
        $value = trim((string) $value);
        return $value === '' ? (string) get_option('quillory_secret', '') : $value;
    }

    public static function page()
    {
        if (!current_user_can('manage_options')) {
            return;
        }
        $secret = (string) get_option('quillory_secret', '');
        $hint = $secret === '' ? __('No secret set: the plug-in accepts no articles.', 'quillory')
            : sprintf(__('A secret ending in %s is set. Leave the field empty to keep it.', 'quillory'), substr($secret, -4));
        ?>
        <div class="wrap">
            <h1>Quillory</h1>
            <form method="post" action="options.php">
                <?php settings_fields('quillory'); ?>
                <table class="form-table" role="presentation">
                    <tr>
                        <th scope="row"><label for="quillory_secret"><?php esc_html_e('Secret', 'quillory'); ?></label></th>
                        <td>
                            <input type="password" id="quillory_secret" name="quillory_secret" value="" autocomplete="new-password" class="regular-text">
                            <p class="description"><?php echo esc_html($hint); ?></p>
                        </td>
                    </tr>
                    <tr>
                        <th scope="row"><label for="quillory_default_category"><?php esc_html_e('Default category', 'quillory'); ?></label></th>
                        <td><?php wp_dropdown_categories(array(
                            'name' => 'quillory_default_category',
                            'id' => 'quillory_default_category',
                            'selected' => (int) get_option('quillory_default_category', 0),
                            'show_option_none' => __('WordPress default', 'quillory'),
                            'option_none_value' => 0,
                            'hide_empty' => false,
                        )); ?></td>
                    </tr>
                </table>
                <?php submit_button(); ?>
            </form>
        </div>
        <?php
    }
}
