<?php

namespace Quillory\ArticleInbox\Support;

/** Whether an IP address lies outside this machine and its private networks. */
class PublicAddress
{
    /** Unspecified, loopback, link-local and private ranges, as [network, prefix length]. */
    const REFUSED = [
        ['0.0.0.0', 8],
        ['10.0.0.0', 8],
        ['127.0.0.0', 8],
        ['169.254.0.0', 16],
        ['172.16.0.0', 12],
        ['192.168.0.0', 16],
        ['::', 128],
        ['::1', 128],
        ['fe80::', 10],
        ['fc00::', 7],
    ];

    public static function isPublic(string $ip): bool
    {
        $bytes = @inet_pton($ip);
        if ($bytes === false) {
            return false;
        }
        // An IPv4 address written as IPv6 (::ffff:a.b.c.d) reaches the IPv4 host.
        if (strlen($bytes) === 16 && strncmp($bytes, str_repeat("\0", 10) . "\xff\xff", 12) === 0) {
            $bytes = substr($bytes, 12);
        }
        foreach (self::REFUSED as [$network, $prefix]) {
            $net = inet_pton($network);
            if (strlen($net) === strlen($bytes) && self::inRange($bytes, $net, $prefix)) {
                return false;
            }
        }
        return true;
    }

    private static function inRange(string $address, string $network, int $prefix): bool
    {
        $whole = intdiv($prefix, 8);
        if (strncmp($address, $network, $whole) !== 0) {
            return false;
        }
        $rest = $prefix % 8;
        if ($rest === 0) {
            return true;
        }
        $mask = (0xff << (8 - $rest)) & 0xff;
        return (ord($address[$whole]) & $mask) === (ord($network[$whole]) & $mask);
    }
}
