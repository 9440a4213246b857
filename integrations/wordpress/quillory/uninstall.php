<?php
// Removes the plug-in's options; the posts it made stay.
if (!defined('WP_UNINSTALL_PLUGIN')) {
    exit;
}
delete_option('quillory_secret');
delete_option('quillory_default_category');
