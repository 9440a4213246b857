<?php
// Installs WordPress in the copy, unpacks the built plug-in, activates it and sets its secret.
//   php install.php <wordpress folder> <plug-in zip> <secret>
[$script, $root, $zip, $secret] = $argv;
define('WP_INSTALLING', true);
$_SERVER['HTTP_HOST'] = '127.0.0.1';
require $root . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
require_once ABSPATH . 'wp-admin/includes/plugin.php';

$result = wp_install('Quillory test', 'admin', 'admin@example.test', false, '', wp_generate_password(24));
if (is_wp_error($result)) {
    fwrite(STDERR, $result->get_error_message() . "\n");
    exit(1);
}
global $wp_rewrite;
$wp_rewrite->set_permalink_structure('/%postname%/');
switch_theme('bare');

$archive = new ZipArchive();
if ($archive->open($zip) !== true || !$archive->extractTo(WP_CONTENT_DIR . '/plugins')) {
    fwrite(STDERR, "cannot unpack $zip\n");
    exit(1);
}
$archive->close();
$activated = activate_plugin('quillory/quillory.php');
if (is_wp_error($activated)) {
    fwrite(STDERR, $activated->get_error_message() . "\n");
    exit(1);
}
update_option('quillory_secret', $secret);
$category = wp_insert_term('Kamperen', 'category');
update_option('quillory_default_category', is_wp_error($category) ? 0 : $category['term_id']);
flush_rewrite_rules();
echo "installed\n";
