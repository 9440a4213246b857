<?php
// Test only: the stub image server runs on 127.0.0.1 on a random port, which WordPress's safe
// fetch refuses; the plug-in itself keeps the safe fetch.
add_filter('http_request_host_is_external', function ($external, $host) {
    return $external || $host === '127.0.0.1';
}, 10, 2);
add_filter('http_allowed_safe_ports', function ($ports, $host, $url) {
    $port = parse_url($url, PHP_URL_PORT);
    return ($host === '127.0.0.1' && $port) ? array_merge((array) $ports, array($port)) : $ports;
}, 10, 3);
