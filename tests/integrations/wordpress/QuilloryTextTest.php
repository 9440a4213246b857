<?php
// Unit tests of the plug-in's pure text helpers (no WordPress loaded).
define('QUILLORY_TESTING', true);
require_once __DIR__ . '/../../../integrations/wordpress/quillory/includes/class-quillory-text.php';

use PHPUnit\Framework\TestCase;

final class QuilloryTextTest extends TestCase
{
    public function testSignatureNeedsTheSecretAndTheExactBody(): void
    {
        $body = '{"title":"x"}';
        $good = hash_hmac('sha256', $body, 's3cret');
        $this->assertTrue(Quillory_Text::signature_ok('s3cret', $body, $good));
        $this->assertTrue(Quillory_Text::signature_ok('s3cret', $body, strtoupper($good)));
        $this->assertFalse(Quillory_Text::signature_ok('s3cret', $body . ' ', $good));
        $this->assertFalse(Quillory_Text::signature_ok('other', $body, $good));
        $this->assertFalse(Quillory_Text::signature_ok('s3cret', $body, ''));
        $this->assertFalse(Quillory_Text::signature_ok('s3cret', $body, null));
        // No secret configured: even a signature made with the empty key is refused.
        $this->assertFalse(Quillory_Text::signature_ok('', $body, hash_hmac('sha256', $body, '')));
    }

    public function testTheSignedTextBindsTimestampAndPost(): void
    {
        $body = '{"affiliate_links":{}}';
        $this->assertSame($body, Quillory_Text::signed_text($body, null));
        $this->assertSame($body, Quillory_Text::signed_text($body, '', '7'), 'earlier senders sign the body alone');
        $this->assertSame('1700000000.' . $body, Quillory_Text::signed_text($body, ' 1700000000 '));
        $this->assertSame('1700000000.7.' . $body, Quillory_Text::signed_text($body, '1700000000', '7'));
    }

    public function testTimestampsWithinFiveMinutes(): void
    {
        $now = 1700000000;
        foreach ([[null, true], ['', true], ['1700000000', true], ['1699999700', true], ['1700000300', true],
                  ['1699999699', false], ['1700000301', false], ['-5', false], ['17e8', false],
                  ['0x65', false], ['99999999999999999999', false]] as [$ts, $ok]) {
            $this->assertSame($ok, Quillory_Text::timestamp_fresh($ts, $now), (string) $ts);
        }
    }

    public function testLinkLocalAddresses(): void
    {
        foreach ([['169.254.169.254', true], ['169.254.0.1', true], ['169.255.0.1', false],
                  ['10.169.254.1', false], ['8.8.8.8', false], ['example.com', false]] as [$ip, $ok]) {
            $this->assertSame($ok, Quillory_Text::is_link_local($ip), $ip);
        }
    }

    public function testBearerIsCheckedOnlyWhenSent(): void
    {
        foreach ([[null, true], ['', true], ['Bearer s3cret', true], ['bearer s3cret', true],
                  ['Bearer other', false], ['Basic s3cret', false], ['s3cret', false]] as [$header, $ok]) {
            $this->assertSame($ok, Quillory_Text::bearer_ok('s3cret', $header), (string) $header);
        }
    }

    public function testStatuses(): void
    {
        foreach (['publish', 'draft', 'pending', 'future'] as $s) {
            $this->assertSame($s, Quillory_Text::post_status($s));
        }
        $this->assertSame('draft', Quillory_Text::post_status('Publish'));
        $this->assertSame('draft', Quillory_Text::post_status('trash'));
    }

    public function testInternalLinksResolveOrFallBackToText(): void
    {
        $resolve = function ($key) {
            return $key === 'light tents' ? 'https://site.test/light-tents/' : null;
        };
        $esc = function ($t) {
            return htmlspecialchars($t, ENT_QUOTES);
        };
        $html = '<p>[INTERNAL_LINK: Light  tents | Light Tents ] and [INTERNAL_LINK: <b>x</b> | nothing] [INTERNAL_LINK: open</p>';
        $this->assertSame(
            '<p><a href="https://site.test/light-tents/">Light  tents</a> and &lt;b&gt;x&lt;/b&gt; [INTERNAL_LINK: open</p>',
            Quillory_Text::resolve_internal_links($html, $resolve, $esc, $esc)
        );
    }

    public function testAnEscapedKeyFindsItsKeyword(): void
    {
        $resolve = function ($key) {
            return $key === 'b&b "de linde" <3' ? 'https://site.test/b-b/' : null;
        };
        $esc = function ($t) {
            return htmlspecialchars($t, ENT_QUOTES, 'UTF-8', false);
        };
        $html = '<p>[INTERNAL_LINK: B&amp;B | B&amp;B &quot;De Linde&quot; &lt;3] ok</p>';
        $this->assertSame(
            '<p><a href="https://site.test/b-b/">B&amp;B</a> ok</p>',
            Quillory_Text::resolve_internal_links($html, $resolve, $esc, $esc)
        );
    }

    /** Markers as the app writes them: a ']' or '|' in a part stands as a reference. */
    public function testReferencesInAPartCannotEndTheMarker(): void
    {
        $resolve = function ($key) {
            $posts = ['lawn mower [2025] guide' => 'https://site.test/lawn/', 'mowers | trimmers' => 'https://site.test/mowers/'];
            return isset($posts[$key]) ? $posts[$key] : null;
        };
        $esc = function ($t) {
            return htmlspecialchars($t, ENT_QUOTES, 'UTF-8', false);
        };
        $cases = [
            ['<p>Read a [INTERNAL_LINK: lawn mower guide | lawn mower [2025&#93; guide] before buying.</p>',
                '<p>Read a <a href="https://site.test/lawn/">lawn mower guide</a> before buying.</p>'],
            ['<p>Cheap [INTERNAL_LINK: mowers | Mowers &#124; Trimmers] cut well.</p>',
                '<p>Cheap <a href="https://site.test/mowers/">mowers</a> cut well.</p>'],
            ['<p>[INTERNAL_LINK: size [M&#93; &#124; L | mowers &#x7C; trimmers] fits.</p>',
                '<p><a href="https://site.test/mowers/">size [M&#93; &#124; L</a> fits.</p>'],
            ['<p>[INTERNAL_LINK: old | lawn mower [2025&#93; guide &#124; x] stays text.</p>',
                '<p>old stays text.</p>'],
        ];
        foreach ($cases as $case) {
            $this->assertSame($case[1], Quillory_Text::resolve_internal_links($case[0], $resolve, $esc, $esc), $case[0]);
        }

        $links = ['1' => ['bol' => ['title' => 'Rotak 32 [2025] set', 'url' => 'https://bol.test/r']]];
        $this->assertSame(1, preg_match(Quillory_Text::PRODUCT_BLOCK, '[PRODUCT_BLOCK: Rotak 32 [2025&#93; set] more', $m));
        $this->assertCount(1, Quillory_Text::offers_for($links, $m[1]));
    }

    public function testOffersByEanOrTitle(): void
    {
        $links = ['8712345678901' => [
            'bol' => ['title' => 'Tent Pro 2', 'price' => 99.5, 'currency' => 'EUR', 'url' => 'https://bol.test/p'],
            'amazon' => ['title' => 'Tent Pro 2', 'price' => '101', 'url' => ''],
        ], 'bad' => 'x'];
        $this->assertCount(1, Quillory_Text::offers_for($links, 'tent pro 2'));
        $this->assertSame(99.5, Quillory_Text::offers_for($links, '8712345678901')[0]['price']);
        $this->assertSame([], Quillory_Text::offers_for($links, 'Other'));
        $this->assertSame([], Quillory_Text::offers_for('', 'Tent Pro 2'));
        $escaped = ['1' => ['bol' => ['title' => 'Black & Decker "X"', 'url' => 'https://bol.test/b']]];
        $this->assertCount(1, Quillory_Text::offers_for($escaped, 'Black &amp; Decker "X"'));
    }

    public function testFaqSchemaKeepsCompleteEntries(): void
    {
        $schema = Quillory_Text::faq_schema([['question' => 'Q?', 'answer' => 'A.'], ['question' => 'only'], 'x']);
        $this->assertSame('FAQPage', $schema['@type']);
        $this->assertCount(1, $schema['mainEntity']);
        $this->assertSame('A.', $schema['mainEntity'][0]['acceptedAnswer']['text']);
    }

    public function testImageDataIsDecodedAndChecked(): void
    {
        $png = base64_decode('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==');
        $this->assertSame($png, Quillory_Text::decode_image_data('data:image/png;base64,' . base64_encode($png)));
        $this->assertSame('image/png', Quillory_Text::image_mime($png));
        $this->assertNull(Quillory_Text::decode_image_data('data:image/png,raw'));
        $this->assertNull(Quillory_Text::decode_image_data('not base64!'));
        $this->assertNull(Quillory_Text::image_mime('<?php echo 1;'));
    }
}
