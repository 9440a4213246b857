<?php

namespace App\Providers;

use Illuminate\Support\ServiceProvider;
use Quillory\ArticleInbox\Support\ImageRehoster;

/**
 * Test only: the stub image server runs on loopback, which the package refuses. The name
 * images.test stands in for a public image host and reaches the stub; every other address,
 * 127.0.0.1 written out included, gets the package's own check.
 */
class TestImagesProvider extends ServiceProvider
{
    public function register()
    {
        $this->app->bind(ImageRehoster::class, function () {
            return new class extends ImageRehoster {
                protected function resolve(string $host): array
                {
                    return $host === 'images.test' ? ['127.0.0.1'] : parent::resolve($host);
                }

                protected function allowed(string $host, string $ip): bool
                {
                    return $host === 'images.test' || parent::allowed($host, $ip);
                }
            };
        });
    }
}
