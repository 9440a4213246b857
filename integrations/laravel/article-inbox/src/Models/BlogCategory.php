<?php

namespace Quillory\ArticleInbox\Models;

use Illuminate\Database\Eloquent\Model;

class BlogCategory extends Model
{
    protected $table = 'ql_blog_categories';

    protected $fillable = ['title', 'handle'];

    public function posts()
    {
        return $this->hasMany(BlogPost::class, 'category_id');
    }
}
