<?php
// A minimal Laravel 8 application on Debian's php-laravel-framework: Debian's Illuminate
// autoloader, a PSR-4 loader for the package under test, and no Composer.
require '/usr/share/php/Illuminate/autoload.php';

$packages = [
    'Quillory\\ArticleInbox\\' => getenv('QUILLORY_PACKAGE_DIR') . '/src/',
    'App\\' => dirname(__DIR__) . '/app/',
];
spl_autoload_register(function ($class) use ($packages) {
    foreach ($packages as $prefix => $dir) {
        if (strncmp($class, $prefix, strlen($prefix)) === 0) {
            $file = $dir . str_replace('\\', '/', substr($class, strlen($prefix))) . '.php';
            if (is_file($file)) {
                require $file;
            }
            return;
        }
    }
});

$app = new Illuminate\Foundation\Application(dirname(__DIR__));
$app->useStoragePath(getenv('QUILLORY_APP_STORAGE') ?: dirname(__DIR__) . '/storage');
$app->singleton(Illuminate\Contracts\Http\Kernel::class, App\Http\Kernel::class);
$app->singleton(Illuminate\Contracts\Console\Kernel::class, App\Console\Kernel::class);
$app->singleton(Illuminate\Contracts\Debug\ExceptionHandler::class, Illuminate\Foundation\Exceptions\Handler::class);
return $app;
