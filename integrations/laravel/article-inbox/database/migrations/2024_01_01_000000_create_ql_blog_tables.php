<?php

use Illuminate\Database\Migrations\Migration;
use Illuminate\Database\Schema\Blueprint;
use Illuminate\Support\Facades\Schema;

class CreateQlBlogTables extends Migration
{
    public function up()
    {
        Schema::create('ql_blog_categories', function (Blueprint $table) {
            $table->id();
            $table->string('title');
            $table->string('handle')->unique();
            $table->timestamps();
        });

        Schema::create('ql_blog_posts', function (Blueprint $table) {
            $table->id();
            $table->foreignId('category_id')->nullable()->constrained('ql_blog_categories')->nullOnDelete();
            $table->string('title');
            $table->string('slug')->unique();
            $table->longText('body');
            $table->string('author')->nullable();
            $table->string('meta_title')->nullable();
            $table->text('meta_description')->nullable();
            $table->string('focus_keyword')->nullable()->index();
            $table->json('secondary_keywords')->nullable();
            $table->json('faq_items')->nullable();
            $table->string('article_type')->nullable();
            $table->string('cluster')->nullable()->index();
            $table->string('featured_image')->nullable();
            $table->boolean('published')->default(false);
            $table->timestamp('published_at')->nullable();
            $table->timestamps();
        });
    }

    public function down()
    {
        Schema::dropIfExists('ql_blog_posts');
        Schema::dropIfExists('ql_blog_categories');
    }
}
