<?php

namespace Quillory\ArticleInbox\Support;

use Illuminate\Support\Facades\Storage;
use Illuminate\Support\Str;

/** Copies a featured image from its address onto the configured storage disk. */
class ImageRehoster
{
    const TYPES = ['image/jpeg' => 'jpg', 'image/png' => 'png', 'image/gif' => 'gif', 'image/webp' => 'webp'];

    /** The stored image's public URL, or null when the address or the file is not acceptable. */
    public function rehost(string $url, string $name): ?string
    {
        $scheme = strtolower((string) parse_url($url, PHP_URL_SCHEME));
        if (!in_array($scheme, ['http', 'https'], true) || !parse_url($url, PHP_URL_HOST)) {
            return null;
        }
        $max = (int) config('quillory.max_image_bytes', 10485760);
        $context = stream_context_create([
            'http' => ['timeout' => 20, 'follow_location' => 1, 'max_redirects' => 3, 'ignore_errors' => false],
        ]);
        $stream = @fopen($url, 'rb', false, $context);
        if (!$stream) {
            return null;
        }
        $bytes = stream_get_contents($stream, $max + 1);
        fclose($stream);
        if ($bytes === false || $bytes === '' || strlen($bytes) > $max) {
            return null;
        }
        $info = @getimagesizefromstring($bytes);
        $mime = $info['mime'] ?? '';
        if (!isset(self::TYPES[$mime])) {
            return null;
        }
        $path = 'quillory/' . Str::slug($name) . '-' . substr(sha1($bytes), 0, 12) . '.' . self::TYPES[$mime];
        $disk = Storage::disk(config('quillory.storage_disk', 'public'));
        $disk->put($path, $bytes);
        return $disk->url($path);
    }
}
