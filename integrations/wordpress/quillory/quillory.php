<?php
/**
 * Plugin Name: Quillory
 * Description: Receives articles, translations and price updates from the Quillory desktop app.
 * Version: 2.4.0
 * Requires at least: 6.0
 * Requires PHP: 7.4
 * Author: Quillory
 * License: GPL-2.0-or-later
 * Text Domain: quillory
 */

if (!defined('ABSPATH')) {
    exit;
}

define('QUILLORY_VERSION', '2.4.0');
define('QUILLORY_DIR', plugin_dir_path(__FILE__));

require_once QUILLORY_DIR . 'includes/class-quillory-text.php';
require_once QUILLORY_DIR . 'includes/class-quillory-receiver.php';
require_once QUILLORY_DIR . 'includes/class-quillory-display.php';
require_once QUILLORY_DIR . 'includes/class-quillory-settings.php';

add_action('rest_api_init', array('Quillory_Receiver', 'register_routes'));
Quillory_Display::hook();
Quillory_Settings::hook();
