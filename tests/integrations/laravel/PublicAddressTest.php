<?php
// Unit test of the package's address check (plain PHP, no Laravel loaded).
require_once __DIR__ . '/../../../integrations/laravel/article-inbox/src/Support/PublicAddress.php';

use PHPUnit\Framework\TestCase;
use Quillory\ArticleInbox\Support\PublicAddress;

final class PublicAddressTest extends TestCase
{
    public function testLoopbackLinkLocalPrivateAndUnspecifiedAreRefused(): void
    {
        $cases = [
            ['93.184.216.34', true], ['8.8.8.8', true], ['172.15.255.255', true], ['172.32.0.1', true],
            ['192.169.0.1', true], ['2001:4860:4860::8888', true], ['::ffff:8.8.8.8', true],
            ['0.0.0.0', false], ['127.0.0.1', false], ['127.255.0.9', false], ['10.0.0.1', false],
            ['169.254.169.254', false], ['172.16.0.1', false], ['172.31.255.255', false],
            ['192.168.1.1', false], ['::', false], ['::1', false], ['fe80::1', false],
            ['febf:ffff::1', false], ['fc00::1', false], ['fd00::2', false],
            ['::ffff:127.0.0.1', false], ['::ffff:169.254.169.254', false], ['not an address', false],
        ];
        foreach ($cases as [$ip, $public]) {
            $this->assertSame($public, PublicAddress::isPublic($ip), $ip);
        }
    }
}
