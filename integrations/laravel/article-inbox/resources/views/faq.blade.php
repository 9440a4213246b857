<section class="ql-faq">
<h2>Frequently asked questions</h2>
@foreach ($items as $item)
<h3>{{ $item['question'] }}</h3>
<p>{{ $item['answer'] }}</p>
@endforeach
<script type="application/ld+json">{!! json_encode([
    '@context' => 'https://schema.org',
    '@type' => 'FAQPage',
    'mainEntity' => array_map(function ($item) {
        return ['@type' => 'Question', 'name' => $item['question'],
            'acceptedAnswer' => ['@type' => 'Answer', 'text' => $item['answer']]];
    }, $items),
], JSON_HEX_TAG | JSON_HEX_AMP | JSON_HEX_APOS | JSON_HEX_QUOT | JSON_UNESCAPED_UNICODE) !!}</script>
</section>
