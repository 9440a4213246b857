<?php

namespace Quillory\ArticleInbox\Console;

use Illuminate\Console\Command;
use Illuminate\Support\Str;
use Quillory\ArticleInbox\Models\BlogPost;

/** Links the articles of each cluster to one another, the pillar first. */
class DistributeCommand extends Command
{
    protected $signature = 'quillory:distribute {topic? : the cluster (name or slug) to link; all when left out}';

    protected $description = 'Add links between the articles of a cluster, pillar first';

    const START = '<!-- ql-cluster:start -->';
    const END = '<!-- ql-cluster:end -->';

    public function handle()
    {
        $topic = $this->argument('topic');
        $clusters = BlogPost::query()->whereNotNull('cluster')->distinct()->pluck('cluster')
            ->filter(function ($cluster) use ($topic) {
                return $topic === null || $cluster === $topic || Str::slug($cluster) === Str::slug($topic);
            });
        if ($clusters->isEmpty()) {
            $this->warn('No cluster found.');
            return 0;
        }
        foreach ($clusters as $cluster) {
            $posts = BlogPost::query()->where('cluster', $cluster)->orderBy('id')->get()
                ->sortBy(function ($post) {
                    return [$post->article_type === 'pillar' ? 0 : 1, $post->id];
                })->values();
            foreach ($posts as $post) {
                $others = $posts->filter(function ($other) use ($post) {
                    return $other->id !== $post->id;
                });
                $post->body = $this->withLinks($post->body, $others);
                $post->save();
            }
            $this->info(sprintf('%s: %d articles linked', $cluster, $posts->count()));
        }
        return 0;
    }

    private function withLinks(string $body, $others): string
    {
        $start = strpos($body, self::START);
        $end = strpos($body, self::END);
        if ($start !== false && $end !== false && $end > $start) {
            $body = substr($body, 0, $start) . substr($body, $end + strlen(self::END));
        }
        $body = rtrim($body);
        if ($others->isEmpty()) {
            return $body;
        }
        $items = $others->map(function ($post) {
            return '<li><a href="' . e($post->url()) . '">' . e($post->title) . '</a></li>';
        })->implode('');
        return $body . "\n" . self::START . '<nav class="ql-cluster-links"><ul>' . $items . '</ul></nav>' . self::END;
    }
}
