<?php

namespace Quillory\ArticleInbox;

use Illuminate\Support\Facades\Route;
use Illuminate\Support\ServiceProvider;
use Quillory\ArticleInbox\Console\DistributeCommand;
use Quillory\ArticleInbox\Http\Controllers\IngestController;

class QuilloryServiceProvider extends ServiceProvider
{
    public function register()
    {
        $this->mergeConfigFrom(__DIR__ . '/../config/quillory.php', 'quillory');
    }

    public function boot()
    {
        $this->loadViewsFrom(__DIR__ . '/../resources/views', 'quillory');

        // No middleware group: the route is outside CSRF and sessions; the secret guards it.
        Route::post(trim(config('quillory.base_url', 'quillory'), '/') . '/ingest', IngestController::class)
            ->name('quillory.ingest');

        if ($this->app->runningInConsole()) {
            $this->publishes([__DIR__ . '/../config/quillory.php' => config_path('quillory.php')], 'quillory-config');
            $this->publishes([__DIR__ . '/../database/migrations/' => database_path('migrations')], 'quillory-migrations');
            $this->commands([DistributeCommand::class]);
        }
    }
}
