<?php

namespace Quillory\ArticleInbox\Support;

use Illuminate\Support\Facades\Log;
use Illuminate\Support\Facades\Storage;
use Illuminate\Support\Str;

/** Copies a featured image from its address onto the configured storage disk. */
class ImageRehoster
{
    const TYPES = ['image/jpeg' => 'jpg', 'image/png' => 'png', 'image/gif' => 'gif', 'image/webp' => 'webp'];
    const MAX_REDIRECTS = 3;

    /** The stored image's public URL, or null when the address or the file is not acceptable. */
    public function rehost(string $url, string $name): ?string
    {
        $bytes = $this->fetch($url);
        return $bytes === null ? null : $this->store($bytes, $name);
    }

    /**
     * The bytes behind a public http(s) address. Redirects are followed here, not by PHP, so
     * that every hop is checked: no address may lead into this machine or its private networks.
     */
    private function fetch(string $url): ?string
    {
        $max = $this->maxBytes();
        for ($hop = 0; $hop <= self::MAX_REDIRECTS; $hop++) {
            $stream = $this->open($url);
            if (!$stream) {
                return null;
            }
            [$status, $location] = $this->statusOf($stream);
            if ($status >= 300 && $status < 400 && $location !== '') {
                fclose($stream);
                $url = $this->follow($url, $location);
                continue;
            }
            $bytes = $status === 200 ? stream_get_contents($stream, $max + 1) : false;
            fclose($stream);
            if ($bytes === false || $bytes === '' || strlen($bytes) > $max) {
                return null;
            }
            return $bytes;
        }
        return null;
    }

    /** A stream to the address, connected to the checked IP so a second lookup cannot differ. */
    private function open(string $url)
    {
        $parts = parse_url($url);
        $scheme = strtolower($parts['scheme'] ?? '');
        $host = strtolower(trim($parts['host'] ?? '', '[]'));
        if (!in_array($scheme, ['http', 'https'], true) || $host === '' || isset($parts['user'])) {
            return null;
        }
        $ip = $this->publicIp($host);
        if ($ip === null) {
            Log::warning('Quillory: featured image address refused: it leads to a private or local address.');
            return null;
        }
        $port = $parts['port'] ?? ($scheme === 'https' ? 443 : 80);
        $target = $scheme . '://' . (strpos($ip, ':') !== false ? "[$ip]" : $ip) . ':' . $port
            . ($parts['path'] ?? '/') . (isset($parts['query']) ? '?' . $parts['query'] : '');
        $hostHeader = (strpos($host, ':') !== false ? "[$host]" : $host) . (isset($parts['port']) ? ':' . $port : '');
        $context = stream_context_create([
            'http' => [
                'timeout' => 20,
                'follow_location' => 0,
                'ignore_errors' => true,
                'header' => "Host: $hostHeader\r\n",
            ],
            'ssl' => ['peer_name' => $host, 'verify_peer' => true, 'verify_peer_name' => true],
        ]);
        $stream = @fopen($target, 'rb', false, $context);
        return $stream ?: null;
    }

    /** The host's address when every address it resolves to is public; null otherwise. */
    private function publicIp(string $host): ?string
    {
        $ips = $this->resolve($host);
        if (!$ips) {
            return null;
        }
        foreach ($ips as $ip) {
            if (!$this->allowed($host, $ip)) {
                return null;
            }
        }
        return $ips[0];
    }

    /** The host's IP addresses: the host itself when it is one. */
    protected function resolve(string $host): array
    {
        if (filter_var($host, FILTER_VALIDATE_IP)) {
            return [$host];
        }
        $ips = gethostbynamel($host) ?: [];
        if (!$ips && function_exists('dns_get_record')) {
            foreach (@dns_get_record($host, DNS_AAAA) ?: [] as $record) {
                if (!empty($record['ipv6'])) {
                    $ips[] = $record['ipv6'];
                }
            }
        }
        return $ips;
    }

    protected function allowed(string $host, string $ip): bool
    {
        return PublicAddress::isPublic($ip);
    }

    /** @return array{0:int,1:string} the final status and its Location header */
    private function statusOf($stream): array
    {
        $status = 0;
        $location = '';
        foreach (stream_get_meta_data($stream)['wrapper_data'] ?? [] as $line) {
            if (preg_match('#^HTTP/\S+\s+(\d{3})#', $line, $m)) {
                $status = (int) $m[1];
                $location = '';
            } elseif (stripos($line, 'Location:') === 0) {
                $location = trim(substr($line, 9));
            }
        }
        return [$status, $location];
    }

    /** The address a Location header points to, read against the address that sent it. */
    private function follow(string $from, string $location): string
    {
        if (preg_match('#^[a-z][a-z0-9+.-]*:#i', $location)) {
            return $location;
        }
        $parts = parse_url($from);
        $origin = $parts['scheme'] . '://' . (strpos($parts['host'], ':') !== false && $parts['host'][0] !== '['
            ? '[' . $parts['host'] . ']' : $parts['host']) . (isset($parts['port']) ? ':' . $parts['port'] : '');
        if (strncmp($location, '//', 2) === 0) {
            return $parts['scheme'] . ':' . $location;
        }
        if ($location !== '' && $location[0] === '/') {
            return $origin . $location;
        }
        $path = $parts['path'] ?? '/';
        return $origin . substr($path, 0, strrpos($path, '/') + 1) . $location;
    }

    private function store(string $bytes, string $name): ?string
    {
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

    private function maxBytes(): int
    {
        return (int) config('quillory.max_image_bytes', 10485760);
    }
}
