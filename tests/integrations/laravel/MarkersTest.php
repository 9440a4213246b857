<?php
// Unit test of the package's marker resolver, with the framework's helpers but no application.
require_once '/usr/share/php/Illuminate/autoload.php';
require_once __DIR__ . '/../../../integrations/laravel/article-inbox/src/Support/Markers.php';

use PHPUnit\Framework\TestCase;
use Quillory\ArticleInbox\Support\Markers;

final class MarkersTest extends TestCase
{
    /** Markers as the app writes them: a ']' or '|' in a part stands as a reference. */
    public function testReferencesInAPartCannotEndTheMarker(): void
    {
        $resolve = function (string $key) {
            $posts = ['lawn mower [2025] guide' => '/blog/lawn', 'mowers | trimmers' => '/blog/mowers'];
            return $posts[$key] ?? null;
        };
        $cases = [
            ['<p>Read a [INTERNAL_LINK: lawn mower guide | lawn mower [2025&#93; guide] before buying.</p>',
                '<p>Read a <a href="/blog/lawn">lawn mower guide</a> before buying.</p>'],
            ['<p>Cheap [INTERNAL_LINK: mowers | Mowers &#124; Trimmers] cut well.</p>',
                '<p>Cheap <a href="/blog/mowers">mowers</a> cut well.</p>'],
            ['<p>[INTERNAL_LINK: size [M&#93; &#124; L | mowers &#x7C; trimmers] fits.</p>',
                '<p><a href="/blog/mowers">size [M&#93; &#124; L</a> fits.</p>'],
            ['<p>[INTERNAL_LINK: old | lawn mower [2025&#93; guide &#124; x] stays text.</p>',
                '<p>old stays text.</p>'],
        ];
        foreach ($cases as [$html, $expected]) {
            $this->assertSame($expected, Markers::resolve($html, $resolve), $html);
        }
    }
}
