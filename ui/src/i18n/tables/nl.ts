// Dutch interface texts, keyed by the English text the screens write.
export const nl: Record<string, string> = {
  // Sidebar and screen titles
  Dashboard: 'Dashboard',
  Sites: 'Sites',
  Categories: 'Categorieën',
  Topics: 'Onderwerpen',
  Clusters: 'Clusters',
  'Article templates': 'Artikelsjablonen',
  'Content queue': 'Contentwachtrij',
  'Content agenda': 'Contentagenda',
  'Keyword research': 'Zoekwoordonderzoek',
  'Product pages': "Productpagina's",
  'Affiliate import': 'Affiliate-import',
  Analytics: 'Analytics',
  Articles: 'Artikelen',
  Pipeline: 'Pipeline',
  'Learned rules': 'Geleerde regels',
  Library: 'Bibliotheek',
  Integrations: 'Integraties',
  Settings: 'Instellingen',

  // Updates
  Updates: 'Updates',
  'Update available': 'Update beschikbaar',
  'Version {v} is available.': 'Versie {v} is beschikbaar.',
  Downloading: 'Downloaden',
  'Installing…': 'Installeren…',
  'Update and restart': 'Bijwerken en herstarten',
  'Checking…': 'Controleren…',
  'Quillory is up to date.': 'Quillory is up-to-date.',
  'Updates are checked automatically.': 'Er wordt automatisch op updates gecontroleerd.',
  'Could not check for updates right now.':
    'Op dit moment kan er niet op updates worden gecontroleerd.',
  'Check for updates': 'Op updates controleren',

  // Dialogs and shared pieces
  Cancel: 'Annuleren',
  OK: 'OK',
  Save: 'Opslaan',
  Close: 'Sluiten',
  'You have unsaved changes. Leave without saving?':
    'Je hebt wijzigingen die niet zijn opgeslagen. Weggaan zonder op te slaan?',
  Site: 'Site',
  'No sites yet': 'Nog geen sites',
  'All checks passed': 'Alle checks geslaagd',
  '{n} check below the threshold': '{n} check onder de drempel',
  '{n} checks below the threshold': '{n} checks onder de drempel',
  '{n} briefs': '{n} briefs',
  '{published}/{total} published · {n} to approve':
    '{published}/{total} gepubliceerd · {n} ter goedkeuring',

  // Status words, as badges show them
  pending: 'in de wachtrij',
  draft: 'concept',
  writing: 'schrijven',
  'quality check': 'kwaliteitscheck',
  rewriting: 'herschrijven',
  generating: 'genereren',
  suggesting: 'voorstellen maken',
  expanding: 'uitbreiden',
  done: 'klaar',
  generated: 'gegenereerd',
  published: 'gepubliceerd',
  'pending approval': 'wacht op goedkeuring',
  approved: 'goedgekeurd',
  rejected: 'afgewezen',
  failed: 'mislukt',
  'suggestions ready': 'voorstellen klaar',
  ready: 'gereed',
  scheduled: 'ingepland',
  'wp draft': 'WordPress-concept',

  // Short weekday names
  Sun: 'zo',
  Mon: 'ma',
  Tue: 'di',
  Wed: 'wo',
  Thu: 'do',
  Fri: 'vr',
  Sat: 'za',

  // Dashboard, settings, templates, library, pipeline and learned rules
  'Connected sites': 'Gekoppelde sites',
  Queued: 'In de wachtrij',
  Writing: 'Schrijven',
  'Waiting for approval': 'Wacht op goedkeuring',
  Approved: 'Goedgekeurd',
  Published: 'Gepubliceerd',
  Failed: 'Mislukt',
  'Average quality': 'Gemiddelde kwaliteit',
  'Get started:': 'Aan de slag:',
  '1) add your Claude or OpenAI key in': '1) voeg je Claude- of OpenAI-sleutel toe in',
  '2) connect a WordPress site under': '2) koppel een WordPress-site onder',
  '3) add categories, then create topics or add keywords to the':
    '3) voeg categorieën toe en maak daarna onderwerpen of zet zoekwoorden in de',
  'Last 7 days': 'Laatste 7 dagen',
  Briefs: 'Briefs',
  'Show as table': 'Als tabel tonen',
  'Show as chart': 'Als grafiek tonen',
  '{label} from {from} to {to}: {total} in total, at most {max} on {day}.':
    '{label} van {from} tot en met {to}: {total} in totaal, hoogstens {max} op {day}.',
  'No activity yet': 'Nog geen activiteit',
  'Per site': 'Per site',
  'Computer off?': 'Computer uit?',
  'Articles are written while this app is open. Write ahead ("days ahead" in Settings) and publish with a future date: WordPress then publishes them itself ({n} scheduled now).':
    'Artikelen worden geschreven zolang deze app open is. Schrijf vooruit ("dagen vooruit" in Instellingen) en publiceer met een datum in de toekomst: WordPress publiceert ze dan zelf ({n} nu ingepland).',
  Language: 'Taal',
  'Text provider': 'Tekstaanbieder',
  'This model writes the articles. You can fill in both and switch any time.':
    'Dit model schrijft de artikelen. Je kunt beide invullen en altijd wisselen.',
  'Claude (Anthropic API)': 'Claude (Anthropic-API)',
  'ChatGPT (OpenAI)': 'ChatGPT (OpenAI)',
  'Claude (Anthropic)': 'Claude (Anthropic)',
  'Anthropic API key': 'Anthropic-API-sleutel',
  'Claude model': 'Claude-model',
  'OpenAI API key (embeddings for the style library, text and images)':
    'OpenAI-API-sleutel (embeddings voor de stijlbibliotheek, tekst en afbeeldingen)',
  'Keys are stored only on this computer. Anthropic has no embeddings API, so the vector library and images still use OpenAI.':
    'Sleutels worden alleen op deze computer bewaard. Anthropic heeft geen embeddings-API, dus de vectorbibliotheek en afbeeldingen gebruiken nog steeds OpenAI.',
  'ChatGPT model': 'ChatGPT-model',
  'Serper API key (optional, enables competitor analysis)':
    'Serper-API-sleutel (optioneel, maakt concurrentieanalyse mogelijk)',
  'Pixabay API key (optional, free stock photos are tried before AI images)':
    "Pixabay-API-sleutel (optioneel, gratis stockfoto's gaan voor AI-afbeeldingen)",
  Images: 'Afbeeldingen',
  'Claude cannot create pictures. ChatGPT (OpenAI) creates them, and Claude or ChatGPT writes the descriptions and alt texts. A field you leave empty uses your main key from above.':
    'Claude kan geen afbeeldingen maken. ChatGPT (OpenAI) maakt ze, en Claude of ChatGPT schrijft de beschrijvingen en alt-teksten. Een veld dat je leeg laat, gebruikt je hoofdsleutel van hierboven.',
  'ChatGPT / OpenAI key — creates the pictures': 'ChatGPT-/OpenAI-sleutel — maakt de afbeeldingen',
  'Claude key — writes picture descriptions and alt texts':
    'Claude-sleutel — schrijft beschrijvingen en alt-teksten van afbeeldingen',
  'Claude model for picture texts': 'Claude-model voor afbeeldingsteksten',
  'ChatGPT model for picture texts': 'ChatGPT-model voor afbeeldingsteksten',
  'Picture texts are written by': 'Afbeeldingsteksten worden geschreven door',
  'Your main text model': 'Je hoofdtekstmodel',
  Claude: 'Claude',
  ChatGPT: 'ChatGPT',
  'Image model': 'Afbeeldingsmodel',
  Quality: 'Kwaliteit',
  Size: 'Formaat',
  low: 'laag',
  medium: 'gemiddeld',
  high: 'hoog',
  landscape: 'liggend',
  square: 'vierkant',
  portrait: 'staand',
  'Which steps run (research, reviews, images, …) is set under Pipeline.':
    'Welke stappen draaien (onderzoek, reviews, afbeeldingen, …) stel je in onder Pipeline.',
  'Quality threshold (0-100)': 'Kwaliteitsdrempel (0-100)',
  'External references per article (0-2)': 'Externe bronnen per artikel (0-2)',
  'Allow resending/regenerating briefs': 'Briefs opnieuw versturen/genereren toestaan',
  'Automatically retry failed briefs (up to 3 times)':
    'Mislukte briefs automatisch opnieuw proberen (tot 3 keer)',
  'Automatically write queued articles while the app is open':
    'Artikelen in de wachtrij automatisch schrijven zolang de app open is',
  'Write articles this many days ahead of their publish date':
    'Artikelen zoveel dagen voor hun publicatiedatum schrijven',
  'How much should the AI decide?': 'Hoeveel mag de AI beslissen?',
  'First draft': 'Eerste versie',
  'Every article stops for your review. Nothing is approved or published automatically — use it as a writing assistant.':
    'Elk artikel wacht op jouw beoordeling. Niets wordt automatisch goedgekeurd of gepubliceerd — gebruik het als schrijfassistent.',
  'Smart (default)': 'Slim (standaard)',
  'Articles that pass the quality checks are approved; the rest wait for you. Publishing follows the switch below.':
    'Artikelen die de kwaliteitschecks halen, worden goedgekeurd; de rest wacht op jou. Publiceren volgt de schakelaar hieronder.',
  Autopilot: 'Automatische piloot',
  'The AI approves, rewrites weak articles by itself and publishes. You only look when you want to.':
    'De AI keurt goed, herschrijft zwakke artikelen zelf en publiceert. Jij kijkt alleen als je dat wilt.',
  'Automatic rewrites per article (0-3)': 'Automatische herschrijvingen per artikel (0-3)',
  'If it is still below the threshold': 'Als het nog steeds onder de drempel zit',
  'Hold it for my review': 'Bewaar het voor mijn beoordeling',
  'Publish it anyway': 'Publiceer het toch',
  'You can choose a different mode per site (Sites → Edit → Schedule & strategy). You can always edit an article by hand before it goes out.':
    'Je kunt per site een andere modus kiezen (Sites → Bewerken → Planning & strategie). Je kunt een artikel altijd met de hand aanpassen voordat het online gaat.',
  'Status in WordPress when publishing': 'Status in WordPress bij publiceren',
  'Draft (finish it in WordPress)': 'Concept (maak het af in WordPress)',
  'Pending review': 'Wacht op review',
  'When are articles written?': 'Wanneer worden artikelen geschreven?',
  'Ahead of time (everything planned within the "days ahead" above)':
    'Vooruit (alles wat binnen de "dagen vooruit" hierboven gepland is)',
  'only what is due today, max 5 per site per day, spread 07:00-21:00':
    'alleen wat vandaag aan de beurt is, max. 5 per site per dag, verspreid over 07:00-21:00',
  "Translate published articles into the site's language versions":
    'Gepubliceerde artikelen vertalen naar de taalversies van de site',
  'Automatically send finished articles to the site (future dates are scheduled in WordPress)':
    'Afgeronde artikelen automatisch naar de site sturen (toekomstige datums worden in WordPress ingepland)',
  Saved: 'Opgeslagen',
  "The best choices from your key's models.": 'De beste keuzes uit de modellen van je sleutel.',
  'showing the standard list.': 'de standaardlijst wordt getoond.',
  'Standard list. Enter your key and press Refresh to see the models your key can use.':
    'Standaardlijst. Vul je sleutel in en druk op Vernieuwen om de modellen te zien die je sleutel kan gebruiken.',
  'Recommended for article writing': 'Aanbevolen voor het schrijven van artikelen',
  'More models': 'Meer modellen',
  'Other…': 'Anders…',
  'Choose from list': 'Kies uit lijst',
  'Loading…': 'Laden…',
  'The stored data could not be loaded: {error}':
    'De opgeslagen gegevens konden niet worden geladen: {error}',
  'The stored data has not arrived yet.': 'De opgeslagen gegevens zijn nog niet binnen.',
  'Refresh list': 'Lijst vernieuwen',
  'Show all {total} models your key returns':
    'Toon alle {total} modellen die je sleutel teruggeeft',
  'best balance': 'beste balans',
  'highest quality': 'hoogste kwaliteit',
  newest: 'nieuwste',
  'fastest, cheapest': 'snelst, goedkoopst',
  'best quality': 'beste kwaliteit',
  cheaper: 'goedkoper',
  'full quality': 'volledige kwaliteit',
  '+ New template': '+ Nieuw sjabloon',
  'A template tells the writer how a type of article is built: a review, a how-to, a recipe, or any type you invent. Connect a template to a whole cluster (under Topics), to single articles (in the content queue), or let it be chosen automatically by search intent.':
    'Een sjabloon vertelt de schrijver hoe een type artikel is opgebouwd: een review, een how-to, een recept of elk type dat je zelf bedenkt. Koppel een sjabloon aan een hele cluster (onder Onderwerpen), aan losse artikelen (in de contentwachtrij) of laat het automatisch kiezen op zoekintentie.',
  'No templates yet.': 'Nog geen sjablonen.',
  'All sites': 'Alle sites',
  '~{n} words': '~{n} woorden',
  'auto: {intent}': 'auto: {intent}',
  'used {n}×': '{n}× gebruikt',
  Edit: 'Bewerken',
  Delete: 'Verwijderen',
  'Delete this template? Articles using it fall back to automatic.':
    'Dit sjabloon verwijderen? Artikelen die het gebruiken, vallen terug op automatisch.',
  'New template': 'Nieuw sjabloon',
  Name: 'Naam',
  'e.g. Recipe, Review, How-to': 'bijv. Recept, Review, How-to',
  'Available for': 'Beschikbaar voor',
  Description: 'Beschrijving',
  'How must the article be written?': 'Hoe moet het artikel geschreven worden?',
  'Describe the structure: sections in order, lists, tables, what each part must contain, what to avoid. The writer follows this strictly.':
    'Beschrijf de opbouw: secties op volgorde, lijsten, tabellen, wat elk deel moet bevatten en wat je wilt vermijden. De schrijver volgt dit strikt.',
  'Target length (words)': 'Gewenste lengte (woorden)',
  'Use automatically for search intent': 'Automatisch gebruiken voor zoekintentie',
  'Used when an article has no template of its own and its topic has no default.':
    'Gebruikt wanneer een artikel geen eigen sjabloon heeft en het onderwerp geen standaard heeft.',
  'Extra fields to fill in per article (optional)':
    'Extra velden om per artikel in te vullen (optioneel)',
  'For example servings and cooking time for a recipe, or a rating for a review. The values are given to the writer as facts.':
    'Bijvoorbeeld porties en bereidingstijd voor een recept, of een beoordeling voor een review. De waarden gaan als feiten naar de schrijver.',
  'Field name, e.g. Servings': 'Veldnaam, bijv. Porties',
  Remove: 'Verwijderen',
  '+ Add field': '+ Veld toevoegen',
  informational: 'informatief',
  commercial: 'commercieel',
  'commercial hard': 'sterk commercieel',
  comparison: 'vergelijking',
  Knowledge: 'Kennis',
  'Style & tone': 'Stijl & toon',
  'All sites (shared)': 'Alle sites (gedeeld)',
  'Add your own knowledge: manuals, price lists, research, product sheets, your methods. The text is cut into passages and stored as vectors. For every article the AI looks up the passages that fit the topic and uses them as facts.':
    'Voeg je eigen kennis toe: handleidingen, prijslijsten, onderzoek, productbladen, je werkwijze. De tekst wordt in passages geknipt en als vectoren opgeslagen. Voor elk artikel zoekt de AI de passages op die bij het onderwerp passen en gebruikt ze als feiten.',
  'Add examples of your tone of voice or brand rules. For every article the most relevant passages are given to the writer as a style reference.':
    'Voeg voorbeelden van je tone of voice of merkregels toe. Voor elk artikel krijgt de schrijver de meest relevante passages als stijlvoorbeeld.',
  'Showing documents for {site} plus the ones shared by all sites.':
    'Je ziet de documenten van {site} plus de documenten die alle sites delen.',
  'Documents added here are shared by all sites.':
    'Documenten die je hier toevoegt, worden door alle sites gedeeld.',
  'Working…': 'Bezig…',
  'Choose PDF, text or Markdown files': 'Kies pdf-, tekst- of Markdown-bestanden',
  'They will be added to {site}': 'Ze worden toegevoegd aan {site}',
  'They will be shared by all sites': 'Ze worden door alle sites gedeeld',
  'Reading {name} and embedding it… this can take a while':
    '{name} wordt gelezen en ingebed… dit kan even duren',
  '{n} document(s) added': '{n} document(en) toegevoegd',
  '…or paste text': '…of plak tekst',
  Text: 'Tekst',
  'Add to library': 'Toevoegen aan bibliotheek',
  'Embedding… this takes a few seconds': 'Inbedden… dit duurt een paar seconden',
  Untitled: 'Naamloos',
  'Stored {n} passages': '{n} passages opgeslagen',
  'No documents yet.': 'Nog geen documenten.',
  '{n} passages': '{n} passages',
  'Test what the AI would find': 'Test wat de AI zou vinden',
  'Type an article topic or keyword': 'Typ een artikelonderwerp of zoekwoord',
  Search: 'Zoeken',
  'Nothing relevant found for this topic.': 'Niets relevants gevonden voor dit onderwerp.',
  'match {score}': 'overeenkomst {score}',
  Article: 'Artikel',
  Product: 'Product',
  Rewrite: 'Herschrijven',
  'All sites (default)': 'Alle sites (standaard)',
  'Only {name}': 'Alleen {name}',
  Reset: 'Terugzetten',
  'Save changes': 'Wijzigingen opslaan',
  'This is how an article is made, step by step. Switch steps on or off, change the order, give a step extra instructions, or add your own AI step or web request.':
    'Zo wordt een artikel gemaakt, stap voor stap. Zet stappen aan of uit, verander de volgorde, geef een stap extra instructies of voeg je eigen AI-stap of webverzoek toe.',
  'This site has its own pipeline.': 'Deze site heeft een eigen pipeline.',
  'You customised the default pipeline.': 'Je hebt de standaardpipeline aangepast.',
  'You are using the built-in pipeline.': 'Je gebruikt de ingebouwde pipeline.',
  Research: 'Onderzoek',
  Review: 'Review',
  Cleanup: 'Opschonen',
  Media: 'Media',
  Custom: 'Eigen',
  '{n} AI call': '{n} AI-aanroep',
  'no AI call': 'geen AI-aanroep',
  Required: 'Verplicht',
  'Required: this step writes the article': 'Verplicht: deze stap schrijft het artikel',
  'This step has no settings.': 'Deze stap heeft geen instellingen.',
  default: 'standaard',
  Yes: 'Ja',
  'Show the default prompt': 'Toon de standaardprompt',
  'Default prompt — {title}': 'Standaardprompt — {title}',
  'No steps. Add a "Write the article" step to start.':
    'Geen stappen. Voeg een stap "Het artikel schrijven" toe om te beginnen.',
  'Add step': 'Stap toevoegen',
  '≈ {n} AI call per article': '≈ {n} AI-aanroep per artikel',
  '≈ {n} AI calls per article': '≈ {n} AI-aanroepen per artikel',
  'Add a step': 'Een stap toevoegen',
  'Saved. New articles use this pipeline.': 'Opgeslagen. Nieuwe artikelen gebruiken deze pipeline.',
  'Go back to the default pipeline?': 'Terug naar de standaardpipeline?',
  'Back to default': 'Terug naar standaard',
  'Move up': 'Omhoog',
  'Move down': 'Omlaag',
  Options: 'Opties',
  'Suggestion ready': 'Voorstel klaar',
  'Applied to the pipeline': 'Toegepast op de pipeline',
  'Rolled back': 'Teruggedraaid',
  'Rule added': 'Regel toegevoegd',
  'Quality, last 30 articles': 'Kwaliteit, laatste 30 artikelen',
  'Active rules': 'Actieve regels',
  'Waiting for confirmation': 'Wacht op bevestiging',
  'Learn automatically': 'Automatisch leren',
  '1 extra AI call per article below the threshold':
    '1 extra AI-aanroep per artikel onder de drempel',
  'Quality per week': 'Kwaliteit per week',
  '{n} articles': '{n} artikelen',
  'No articles yet': 'Nog geen artikelen',
  'Improve the writing prompt': 'De schrijfprompt verbeteren',
  'Thinking…': 'Denkt na…',
  'Suggest an improvement': 'Stel een verbetering voor',
  'Combines the active rules into better instructions for the "Write the article" step. Nothing changes until you apply it, and you can always roll back.':
    'Voegt de actieve regels samen tot betere instructies voor de stap "Het artikel schrijven". Er verandert niets tot je het toepast, en je kunt altijd terugdraaien.',
  Now: 'Nu',
  '(empty)': '(leeg)',
  Proposed: 'Voorstel',
  Apply: 'Toepassen',
  Dismiss: 'Afwijzen',
  Versions: 'Versies',
  'rolled back': 'teruggedraaid',
  'Roll back': 'Terugdraaien',
  'Average quality before the first change:': 'Gemiddelde kwaliteit voor de eerste wijziging:',
  ', after:': ', daarna:',
  '(not a controlled test — other things changed too).':
    '(geen gecontroleerde test — er is ook ander veranderd).',
  'Add your own rule': 'Voeg je eigen regel toe',
  'Add your own rule, e.g. "Open every article with a concrete example, never with a definition."':
    'Voeg je eigen regel toe, bijv. "Open elk artikel met een concreet voorbeeld, nooit met een definitie."',
  Add: 'Toevoegen',
  'No rules yet. They appear after an article scores below the quality threshold or you reject one with feedback.':
    'Nog geen regels. Ze verschijnen zodra een artikel onder de kwaliteitsdrempel scoort of je er een afwijst met feedback.',
  'confirmed {n}×': '{n}× bevestigd',
  avg: 'gem.',
  'vs baseline': 't.o.v. basislijn',
  Activate: 'Activeren',
  'Turn off': 'Uitzetten',
  'Turn on': 'Aanzetten',
  active: 'actief',
  candidate: 'kandidaat',
  quality: 'kwaliteit',
  feedback: 'feedback',
  manual: 'handmatig',
  'ai detection': 'AI-detectie',
  'seo score': 'SEO-score',
  'eeat compliance': 'E-E-A-T',
  readability: 'leesbaarheid',
  'content completeness': 'volledigheid van de inhoud',
  'tone of voice': 'tone of voice',
  'information density': 'informatiedichtheid',
  other: 'overig',
  'A last pass for natural human style. Uses Claude when a Claude key is set.':
    'Een laatste ronde voor een natuurlijke, menselijke stijl. Gebruikt Claude als er een Claude-sleutel is.',
  'AI provider (empty = your default)': 'AI-aanbieder (leeg = je standaard)',
  'Add internal link context': 'Context voor interne links toevoegen',
  "Added to the step's prompt. Leave empty for the default behaviour.":
    'Wordt aan de prompt van de stap toegevoegd. Laat leeg voor het standaardgedrag.',
  'An SEO editor scores the draft and lists what to fix.':
    'Een SEO-redacteur beoordeelt het concept en zet op een rij wat beter moet.',
  'Appends any missing [PRODUCT_BLOCK] shortcode.':
    'Voegt ontbrekende [PRODUCT_BLOCK]-shortcodes toe.',
  'Apply learned rules (auto-optimizer)': 'Geleerde regels toepassen (auto-optimizer)',
  'Body (JSON template)': 'Body (JSON-sjabloon)',
  'Call a web address (webhook / API)': 'Een webadres aanroepen (webhook / API)',
  'Check external links': 'Externe links controleren',
  'Checks experience, expertise, authority and trust.':
    'Controleert ervaring, expertise, autoriteit en betrouwbaarheid.',
  'Clean the HTML': 'De HTML opschonen',
  'Competitor analysis': 'Concurrentieanalyse',
  'Create images': 'Afbeeldingen maken',
  'Creativity (0-1)': 'Creativiteit (0-1)',
  'E-E-A-T review': 'E-E-A-T-review',
  'Extra instructions for this step': 'Extra instructies voor deze stap',
  'Featured and in-article images (Pixabay first, then OpenAI).':
    'Uitgelichte afbeelding en afbeeldingen in het artikel (eerst Pixabay, dan OpenAI).',
  'Final polish': 'Laatste polijstronde',
  'Finds real facts and sources via Serper so the writer does not invent statistics.':
    'Zoekt echte feiten en bronnen via Serper, zodat de schrijver geen statistieken verzint.',
  GET: 'GET',
  "Headers (one 'Name: value' per line)": "Headers (één 'Naam: waarde' per regel)",
  'If this step fails': 'Als deze stap mislukt',
  'Keeps working links (rel="nofollow noopener") and removes broken ones.':
    'Houdt werkende links (rel="nofollow noopener") en verwijdert kapotte.',
  'Merge a JSON response into the article': 'Een JSON-antwoord in het artikel samenvoegen',
  Method: 'Methode',
  'Model (empty = default)': 'Model (leeg = standaard)',
  POST: 'POST',
  PUT: 'PUT',
  'Product blocks check': 'Controle van productblokken',
  Prompt: 'Prompt',
  'Reads the top-3 Google results and tells the writer what to beat. Needs a Serper key.':
    'Leest de top 3 van Google en vertelt de schrijver wat er beter moet. Heeft een Serper-sleutel nodig.',
  'Removes html/body wrappers the model sometimes adds.':
    'Verwijdert html/body-omhulsels die het model soms toevoegt.',
  'Replace the system prompt (advanced)': 'De systeemprompt vervangen (geavanceerd)',
  'Research facts and sources': 'Feiten en bronnen onderzoeken',
  'Research the products': 'De producten onderzoeken',
  'Resolve source references': 'Bronverwijzingen oplossen',
  'Rewrite based on the reviews': 'Herschrijven op basis van de reviews',
  'Rewrite with feedback': 'Herschrijven met feedback',
  'Rewrites a rejected article using the feedback.':
    'Herschrijft een afgewezen artikel met de feedback.',
  'Rewrites the draft addressing exactly the problems the reviewers found.':
    'Herschrijft het concept en pakt precies de problemen aan die de reviewers vonden.',
  'SEO review': 'SEO-review',
  'Send or fetch data from any service, like an n8n HTTP node. Templates work in every field.':
    'Stuur of haal gegevens bij elke dienst, zoals een n8n-HTTP-node. Sjablonen werken in elk veld.',
  'Specs, pros, cons per product from review sites (product articles).':
    'Specificaties, voor- en nadelen per product van reviewsites (productartikelen).',
  'Store the response in variable': 'Het antwoord opslaan in variabele',
  'System prompt': 'Systeemprompt',
  'Turns source placeholders into real, checked links.':
    'Maakt van bronplaatshouders echte, gecontroleerde links.',
  URL: 'URL',
  'Use the knowledge library': 'De kennisbibliotheek gebruiken',
  'Use the style library': 'De stijlbibliotheek gebruiken',
  "Variable name (for 'variable')": "Variabelenaam (voor 'variable')",
  'What to do with the answer': 'Wat te doen met het antwoord',
  'Write the article': 'Het artikel schrijven',
  'Write your own prompt. Use {{content}}, {{title}}, {{focus_keyword}}, {{research}}, {{language}} and results of earlier steps as {{your_variable}}.':
    'Schrijf je eigen prompt. Gebruik {{content}}, {{title}}, {{focus_keyword}}, {{research}}, {{language}} en resultaten van eerdere stappen als {{your_variable}}.',
  'Writes the first version with your tone of voice, style library and internal links.':
    'Schrijft de eerste versie met je tone of voice, stijlbibliotheek en interne links.',
  'Your own AI step': 'Je eigen AI-stap',
  anthropic: 'anthropic',
  content: 'content',
  'content = replaces the article HTML · json = merges title/content/excerpt/meta fields · variable = stores it for later steps':
    'content = vervangt de HTML van het artikel · json = voegt title/content/excerpt/meta-velden samen · variable = bewaart het voor latere stappen',
  continue: 'doorgaan',
  'continue = keep the previous version and go on':
    'doorgaan = de vorige versie houden en verdergaan',
  'e.g. Improve the intro of this article: {{content}}':
    'bijv. Verbeter de intro van dit artikel: {{content}}',
  'e.g. {"title": "{{title}}", "html": "{{content}}"}':
    'bijv. {"title": "{{title}}", "html": "{{content}}"}',
  json: 'json',
  openai: 'openai',
  stop: 'stoppen',
  variable: 'variable',
  'Final polish (Claude)': 'Laatste polijstronde (Claude)',
  'Make sure every product block is present': 'Zorg dat elk productblok aanwezig is',
  'Rewrite with the feedback': 'Herschrijven met de feedback',
  practical: 'praktisch',
  checklist: 'checklist',

  // Content planning and keyword research
  'Automatic (by search intent)': 'Automatisch (op zoekintentie)',
  'Nothing scheduled.': 'Niets gepland.',
  estimate: 'schatting',
  'Import CSV (header: site, name, description):':
    'CSV importeren (kopregel: site, naam, beschrijving):',
  'No categories yet. Topic ideas need at least one.':
    'Nog geen categorieën. Onderwerpideeën hebben er minstens één nodig.',
  '{n} topics': '{n} onderwerpen',
  'Search…': 'Zoeken…',
  'No clusters yet. Generate one from a topic.':
    'Nog geen clusters. Genereer er een vanuit een onderwerp.',
  '{n} published': '{n} gepubliceerd',
  Open: 'Openen',
  '✓ Applied to {n} articles': '✓ Toegepast op {n} artikelen',
  'Article template for the unwritten articles':
    'Artikelsjabloon voor de nog niet geschreven artikelen',
  'Generating topic plan…': 'Onderwerpplan maken…',
  'Filled in. Review and save.': 'Ingevuld. Controleer en sla op.',
  'Replace the description, keywords, cluster ideas and sizes in the form with the generated plan?':
    'De beschrijving, zoekwoorden, clusterideeën en groottes in het formulier vervangen door het gemaakte plan?',
  'How many extra articles (3-50)?': 'Hoeveel extra artikelen (3-50)?',
  'Expanding cluster': 'Cluster wordt uitgebreid',
  'Delete topic?': 'Onderwerp verwijderen?',
  'New topic': 'Nieuw onderwerp',
  Autofill: 'Automatisch invullen',
  'Keywords (one per line, max 20)': 'Zoekwoorden (één per regel, max. 20)',
  'Cluster ideas (one per line, max 50)': 'Clusterideeën (één per regel, max. 50)',
  'Strategic intent': 'Strategisch doel',
  'traffic (70/20/10)': 'verkeer (70/20/10)',
  'money (40/35/15/10)': 'omzet (40/35/15/10)',
  traffic: 'verkeer',
  money: 'omzet',
  Category: 'Categorie',
  'Article template for this cluster': 'Artikelsjabloon voor dit cluster',
  'All articles of this cluster are written in this format. Articles that are not written yet follow along when you change it.':
    'Alle artikelen van dit cluster worden in dit formaat geschreven. Artikelen die nog niet geschreven zijn, gaan mee als je het wijzigt.',
  'Cluster size min (optional)': 'Clustergrootte min. (optioneel)',
  'Cluster size max (optional)': 'Clustergrootte max. (optioneel)',
  'Writing instructions (override everything in every article)':
    'Schrijfinstructies (gaan in elk artikel boven alles)',
  'Stuck? Start this step again.': 'Vastgelopen? Start deze stap opnieuw.',
  'Started again': 'Opnieuw gestart',
  Retry: 'Opnieuw',
  'Generating suggestions': 'Voorstellen worden gemaakt',
  'Suggest articles first': 'Eerst artikelen voorstellen',
  'Generating cluster plan': 'Clusterplan wordt gemaakt',
  'Generate cluster plan': 'Clusterplan maken',
  'Expand cluster': 'Cluster uitbreiden',
  'Optimising keywords in the background': 'Zoekwoorden worden op de achtergrond geoptimaliseerd',
  'Optimise keywords': 'Zoekwoorden optimaliseren',
  'Suggested articles': 'Voorgestelde artikelen',
  'Generating plan from approved suggestions': 'Plan wordt gemaakt uit goedgekeurde voorstellen',
  'Generate from approved': 'Maken uit goedgekeurde',
  'Suggest topics': 'Onderwerpen voorstellen',
  '+ New topic': '+ Nieuw onderwerp',
  'Topic ideas': 'Onderwerpideeën',
  'generating…': 'bezig met maken…',
  'failed:': 'mislukt:',
  'Discard all': 'Alles weggooien',
  'Cluster generation started': 'Clusterplanning gestart',
  'Create cluster': 'Cluster maken',
  'No topics yet.': 'Nog geen onderwerpen.',
  'no category': 'geen categorie',
  'Search seed keywords…': 'Startzoekwoorden zoeken…',
  '+ New research': '+ Nieuw onderzoek',
  'No keyword research yet. Start one with a few seed keywords.':
    'Nog geen zoekwoordonderzoek. Start er een met een paar startzoekwoorden.',
  '{n} keywords': '{n} zoekwoorden',
  '{n} clusters': '{n} clusters',
  'New keyword research': 'Nieuw zoekwoordonderzoek',
  '← Back': '← Terug',
  'Seed keywords ({n}/5)': 'Startzoekwoorden ({n}/5)',
  'One per line, at most 5.': 'Eén per regel, hoogstens 5.',
  'Country (Google gl)': 'Land (Google gl)',
  'Autosuggest depth (1-3)': 'Autosuggest-diepte (1-3)',
  'Max keywords (10-300)': 'Max. zoekwoorden (10-300)',
  'Max SERP analyses (10-150)': 'Max. SERP-analyses (10-150)',
  'Uses 1 Serper credit each': 'Kost elk 1 Serper-credit',
  'Google Autosuggest discovery: always.': 'Ontdekken via Google Autosuggest: altijd.',
  'Serper key: related searches, People Also Ask and SERP analysis':
    'Serper-sleutel: gerelateerde zoekopdrachten, People Also Ask en SERP-analyse',
  '(add a Serper key in Settings or on the site)':
    '(voeg een Serper-sleutel toe in Instellingen of bij de site)',
  'AI key: SERP scoring and clustering into topics':
    'AI-sleutel: SERP-scores en clusteren tot onderwerpen',
  '(add a key in Settings)': '(voeg een sleutel toe in Instellingen)',
  'Without both keys keywords are scored with neutral weakness/intent (50/50).':
    'Zonder beide sleutels krijgen zoekwoorden een neutrale zwakte/intentie (50/50).',
  'Starting…': 'Starten…',
  'Start research': 'Onderzoek starten',
  'Yes, delete': 'Ja, verwijderen',
  'Error:': 'Fout:',
  'Research is running ({status}). {n} keywords found so far. Results update automatically.':
    'Het onderzoek loopt ({status}). Tot nu toe {n} zoekwoorden gevonden. De resultaten worden vanzelf bijgewerkt.',
  'Total keywords': 'Zoekwoorden totaal',
  'Avg score': 'Gem. score',
  'Score distribution': 'Scoreverdeling',
  '70+ excellent': '70+ uitstekend',
  '50-69 good': '50-69 goed',
  '30-49 average': '30-49 gemiddeld',
  'No category': 'Geen categorie',
  min: 'min',
  max: 'max',
  Confirm: 'Bevestigen',
  'Show all': 'Alles tonen',
  View: 'Bekijken',
  'Topic:': 'Onderwerp:',
  promoted: 'gepromoveerd',
  'Promote to topic': 'Tot onderwerp maken',
  'Topic created, cluster generation started (see Topics)':
    'Onderwerp gemaakt, clusterplanning gestart (zie Onderwerpen)',
  'Search keywords…': 'Zoekwoorden zoeken…',
  'All intents': 'Alle intenties',
  'All clusters': 'Alle clusters',
  'Any score': 'Elke score',
  '50+ good': '50+ goed',
  '30+ average': '30+ gemiddeld',
  'Keywords will appear here…': 'Zoekwoorden verschijnen hier…',
  'No keywords match.': 'Geen zoekwoorden gevonden.',
  Keyword: 'Zoekwoord',
  Weakness: 'Zwakte',
  Volume: 'Volume',
  CPC: 'CPC',
  Score: 'Score',
  Cluster: 'Cluster',
  'depth {n}': 'diepte {n}',
  '{n} ads': '{n} advertenties',
  '← Prev': '← Vorige',
  'Page {page} / {pages}': 'Pagina {page} / {pages}',
  'Next →': 'Volgende →',
  discovering: 'ontdekken',
  analyzing: 'analyseren',
  scoring: 'scoren',
  clustering: 'clusteren',
  completed: 'voltooid',
  pillar: 'pijler',
  supporting: 'ondersteunend',
  transactional: 'transactioneel',
  navigational: 'navigatie',
  Intent: 'Intentie',

  // Analytics
  Overview: 'Overzicht',
  'Cluster ROI': 'Cluster-ROI',
  'Add a site first.': 'Voeg eerst een site toe.',
  'Disconnect Google Analytics for this site? Stored metrics are kept.':
    'Google Analytics loskoppelen voor deze site? Opgeslagen cijfers blijven bewaard.',
  Disconnected: 'Losgekoppeld',
  'Google Analytics 4 connected': 'Google Analytics 4 gekoppeld',
  'Service account:': 'Serviceaccount:',
  '· Property': '· Property',
  '· Search Console': '· Search Console',
  '· Search Console: auto from domain': '· Search Console: automatisch uit het domein',
  'Last sync:': 'Laatste synchronisatie:',
  never: 'nooit',
  '{ga4} GA4 rows, {sc} SC rows ({status}), {matched} matched to articles':
    '{ga4} GA4-rijen, {sc} SC-rijen ({status}), {matched} gekoppeld aan artikelen',
  'Test finished': 'Test klaar',
  'Testing…': 'Testen…',
  'Test connection': 'Verbinding testen',
  'Sync started (last 7 days)': 'Synchronisatie gestart (laatste 7 dagen)',
  'Syncing…': 'Synchroniseren…',
  'Sync now': 'Nu synchroniseren',
  Disconnect: 'Loskoppelen',
  'GA4:': 'GA4:',
  'Search Console:': 'Search Console:',
  'Search Console properties this account can access:':
    "Search Console-property's waar dit account bij kan:",
  none: 'geen',
  'Connect Google Analytics 4': 'Google Analytics 4 koppelen',
  'Create a service account in Google Cloud, add its email as a viewer in GA4 (and as a user in Search Console), then paste or upload its JSON key.':
    'Maak een serviceaccount aan in Google Cloud, voeg het e-mailadres toe als kijker in GA4 (en als gebruiker in Search Console) en plak of upload daarna de JSON-sleutel.',
  'Service account JSON': 'Serviceaccount-JSON',
  'GA4 property id': 'GA4-property-id',
  'Numeric id from GA4 admin, e.g. 123456789': 'Numeriek id uit GA4-beheer, bijv. 123456789',
  'Search Console URL (optional)': 'Search Console-URL (optioneel)',
  'sc-domain:example.com for a domain property, or https://www.example.com/ for a site address — blank = derive from the site domain':
    'sc-domain:example.com voor een domein-property, of https://www.example.com/ voor een siteadres — leeg = afleiden uit het domein van de site',
  Connected: 'Gekoppeld',
  'Connecting…': 'Koppelen…',
  Connect: 'Koppelen',
  'ROI settings': 'ROI-instellingen',
  'Conversion value': 'Waarde per conversie',
  'Cost / article': 'Kosten / artikel',
  'Cost / pillar': 'Kosten / pijler',
  Currency: 'Valuta',
  'ROI settings saved': 'ROI-instellingen opgeslagen',
  'Article analytics': 'Artikelanalyse',
  'cluster:': 'cluster:',
  Pageviews: 'Paginaweergaven',
  Sessions: 'Sessies',
  Clicks: 'Klikken',
  Impressions: 'Vertoningen',
  Users: 'Gebruikers',
  Bounce: 'Bounce',
  Position: 'Positie',
  Conversions: 'Conversies',
  'Pageviews per day': 'Paginaweergaven per dag',
  'Search queries': 'Zoekopdrachten',
  'No query data.': 'Geen zoekopdrachtgegevens.',
  Query: 'Zoekopdracht',
  'Impr.': 'Vert.',
  'CTR %': 'CTR %',
  'Daily metrics': 'Dagcijfers',
  Date: 'Datum',
  Views: 'Weergaven',
  'Conv.': 'Conv.',
  Cost: 'Kosten',
  Revenue: 'Opbrengst',
  ROI: 'ROI',
  'Intent breakdown': 'Verdeling per intentie',
  'No data.': 'Geen gegevens.',
  'Article performance': 'Prestaties per artikel',
  Type: 'Type',
  'No clusters for this site yet.': 'Nog geen clusters voor deze site.',
  'Cost = pillars × pillar cost + other articles × article cost. Revenue = conversions × conversion value (see ROI settings).':
    'Kosten = pijlers × kosten per pijler + overige artikelen × kosten per artikel. Opbrengst = conversies × waarde per conversie (zie ROI-instellingen).',
  'No analytics data for this period yet. Connect Google Analytics and run a sync.':
    'Nog geen analysegegevens voor deze periode. Koppel Google Analytics en start een synchronisatie.',
  'Clicks (search)': 'Klikken (zoeken)',
  'Avg position': 'Gem. positie',
  'Bounce rate': 'Bouncepercentage',
  'Change is relative to the previous {days} days.':
    'Verandering ten opzichte van de {days} dagen daarvoor.',
  'Daily trend': 'Dagelijks verloop',
  'Impressions (scaled)': 'Vertoningen (geschaald)',
  'Top articles': 'Topartikelen',
  'No page has been matched to an article yet.': 'Er is nog geen pagina aan een artikel gekoppeld.',
  'Top pages': "Toppagina's",
  Page: 'Pagina',
  'Underperforming (quality ≥ 60, under 50 pageviews)':
    'Blijft achter (kwaliteit ≥ 60, onder 50 paginaweergaven)',
  'Nothing underperforming.': 'Niets blijft achter.',
  'Position changes (vs previous period)': 'Positiewijzigingen (t.o.v. vorige periode)',
  'No Search Console positions yet.': 'Nog geen Search Console-posities.',
  Before: 'Eerder',
  Change: 'Verandering',
  new: 'nieuw',
  // Sites and the site editor
  '+ Connect site': '+ Site koppelen',
  'No sites connected yet.': 'Nog geen sites gekoppeld.',
  '{n} queued': '{n} in de wachtrij',
  '{min}-{max}/day': '{min}-{max}/dag',
  'Fix secondary': 'Secundaire verbeteren',
  'Remove {name}?': '{name} verwijderen?',
  'Optimising keywords of {n} pending briefs in the background…':
    'Zoekwoorden van {n} wachtende briefings worden op de achtergrond geoptimaliseerd…',
  'Edit {name}': '{name} bewerken',
  'Connect a website': 'Een website koppelen',
  Basics: 'Basis',
  'Brand & style': 'Merk & stijl',
  'Schedule & strategy': 'Planning & strategie',
  Translations: 'Vertalingen',
  Back: 'Terug',
  Next: 'Volgende',
  'Fix the red fields first.': 'Verbeter eerst de rode velden.',
  'Setting up a website takes about 5 minutes: 1) basics, 2) connect it, 3) describe your brand, 4) choose a schedule. Not sure what to fill in? In step 3 the AI can ask you a few questions and fill in steps 3 and 4 for you.':
    'Een website instellen duurt ongeveer 5 minuten: 1) basis, 2) koppelen, 3) je merk beschrijven, 4) een planning kiezen. Weet je niet wat je moet invullen? In stap 3 kan de AI je een paar vragen stellen en stap 3 en 4 voor je invullen.',
  "A name for yourself, for example 'My dog blog'. It is only shown in this app.":
    "Een naam voor jezelf, bijvoorbeeld 'Mijn hondenblog'. Hij wordt alleen in deze app getoond.",
  Domain: 'Domein',
  'Your website address without https://, for example ':
    'Het adres van je website zonder https://, bijvoorbeeld ',
  '. It is used to tell internal links from external links.':
    '. Het wordt gebruikt om interne links van externe links te onderscheiden.',
  'Article language': 'Taal van de artikelen',
  'The language the articles are written in. Prompts, spelling rules and keyword research follow it.':
    'De taal waarin de artikelen geschreven worden. Prompts, spellingregels en zoekwoordonderzoek volgen die.',
  'Country (search market)': 'Land (zoekmarkt)',
  'Where your readers search from: 2 letters such as nl, be, de, us. Used for keyword suggestions and competitor research.':
    'Waar je lezers vandaan zoeken: 2 letters zoals nl, be, de, us. Gebruikt voor zoekwoordsuggesties en concurrentieonderzoek.',
  'Site is active (queued articles are written)':
    'Site is actief (artikelen in de wachtrij worden geschreven)',
  'Checking that the website exists…': 'Controleren of de website bestaat…',
  '{domain} is online.': '{domain} is online.',
  '{domain} redirects to {host}.': '{domain} stuurt door naar {host}.',
  'Use {host}': '{host} gebruiken',
  'We could not reach {domain}, but {host} works.':
    'We konden {domain} niet bereiken, maar {host} werkt wel.',
  'We could not reach {domain}. Check for typing mistakes — or the website may be offline.':
    'We konden {domain} niet bereiken. Controleer op typefouten — of de website is misschien offline.',
  'Corrected to {domain}': 'Verbeterd naar {domain}',
  'Fix it': 'Verbeter het',
  'Use the suggested address': 'Het voorgestelde adres gebruiken',
  'A domain has no spaces.': 'Een domein bevat geen spaties.',
  'Remove https:// — enter only the domain, for example {example}.':
    'Haal https:// weg — vul alleen het domein in, bijvoorbeeld {example}.',
  'Enter only the domain, without a page after it, for example {example}.':
    'Vul alleen het domein in, zonder pagina erachter, bijvoorbeeld {example}.',
  'Use lowercase and no slash at the end: {example}.':
    'Gebruik kleine letters en geen schuine streep aan het eind: {example}.',
  'This does not look like a website address. It should look like mydogblog.com.':
    'Dit lijkt geen websiteadres. Het moet eruitzien als mydogblog.com.',
  'The address has spaces in it.': 'Het adres bevat spaties.',
  'The address must start with https://': 'Het adres moet beginnen met https://',
  'This is not a valid address.': 'Dit is geen geldig adres.',
  'Use https:// instead of http:// — plain http is blocked by most websites.':
    'Gebruik https:// in plaats van http:// — gewone http wordt door de meeste websites geblokkeerd.',
  'That is your website address, not the plugin address. The plugin address is {suggested}':
    'Dat is het adres van je website, niet dat van de plugin. Het plugin-adres is {suggested}',
  'For WordPress the address must end in /wp-json/quillory/v1/article — {suggested}':
    'Voor WordPress moet het adres eindigen op /wp-json/quillory/v1/article — {suggested}',
  'That is your website address. The package address is {suggested}':
    'Dat is het adres van je website. Het adres van het pakket is {suggested}',
  'For Laravel the address must end in /quillory/ingest — {suggested}':
    'Voor Laravel moet het adres eindigen op /quillory/ingest — {suggested}',
  'The Shopify app address normally ends in /api/article.':
    'Het adres van de Shopify-app eindigt normaal op /api/article.',
  'This address belongs to another website ({host}) than the domain above. Is that intended?':
    'Dit adres hoort bij een andere website ({host}) dan het domein hierboven. Is dat de bedoeling?',
  'The secret has spaces in it.': 'Het geheim bevat spaties.',
  'This secret is short. Use at least 16 characters — press Create a secret.':
    'Dit geheim is kort. Gebruik minstens 16 tekens — druk op Geheim aanmaken.',
  'Use 2 letters, for example nl, be, de or us.':
    'Gebruik 2 letters, bijvoorbeeld nl, be, de of us.',
  'A header name can only contain letters, digits and dashes.':
    'Een headernaam mag alleen letters, cijfers en streepjes bevatten.',
  'Write the JSON body you want to send, or choose another body format.':
    'Schrijf de JSON-body die je wilt versturen, of kies een ander bodyformaat.',
  'This is not valid JSON ({error}).': 'Dit is geen geldige JSON ({error}).',
  'The minimum cannot be higher than the maximum.':
    'Het minimum kan niet hoger zijn dan het maximum.',
  'Which platform is your website built on?': 'Op welk platform is je website gebouwd?',
  'How to connect {platform}': 'Zo koppel je {platform}',
  'Download the {platform} files': 'De {platform}-bestanden downloaden',
  'Open the full guide': 'De volledige handleiding openen',
  'Saved to {path}': 'Opgeslagen in {path}',
  'The most complete option: scheduling, images, internal links and price updates.':
    'De meest complete optie: inplannen, afbeeldingen, interne links en prijsupdates.',
  'Download the plugin below, then in WordPress: Plugins → Add New → Upload Plugin → Activate.':
    'Download de plugin hieronder en ga dan in WordPress naar: Plugins → Nieuwe plugin → Plugin uploaden → Activeren.',
  "Create a secret with the button below and paste the same secret in the plugin's settings page.":
    'Maak een geheim aan met de knop hieronder en plak hetzelfde geheim op de instellingenpagina van de plugin.',
  "Press 'Use the suggested address', then Test.":
    "Druk op 'Het voorgestelde adres gebruiken' en daarna op Testen.",
  'Your own Laravel application receives the articles through a small package.':
    'Je eigen Laravel-applicatie ontvangt de artikelen via een klein pakket.',
  'Install the package in your project (download below, or composer require quillory/article-inbox) and run the migrations.':
    'Installeer het pakket in je project (download hieronder, of composer require quillory/article-inbox) en voer de migraties uit.',
  'Create a secret with the button below and add it to your .env as QUILLORY_INGEST_SECRET.':
    'Maak een geheim aan met de knop hieronder en zet het in je .env als QUILLORY_INGEST_SECRET.',
  'Articles go through the Quillory Shopify app; the Liquid bundle shows related articles in your theme.':
    'Artikelen gaan via de Quillory Shopify-app; de Liquid-bundel toont gerelateerde artikelen in je thema.',
  'Install the Liquid bundle in your theme (download below).':
    'Installeer de Liquid-bundel in je thema (download hieronder).',
  'Enter the address of your Quillory Shopify app (…/api/article) and its secret.':
    'Vul het adres van je Quillory Shopify-app (…/api/article) en het geheim ervan in.',
  'Press Test. Publishing to Shopify has not been tested against a real store yet.':
    'Druk op Testen. Publiceren naar Shopify is nog niet met een echte winkel getest.',
  'Custom API': 'Eigen API',
  'Send articles to your own API: any address, any key.':
    'Stuur artikelen naar je eigen API: elk adres, elke sleutel.',
  'Enter the address of your API. It must accept a POST request with JSON.':
    'Vul het adres van je API in. Die moet een POST-verzoek met JSON accepteren.',
  'Choose how it expects the key (Bearer token, a header or a signature) and paste the key.':
    'Kies hoe de API de sleutel verwacht (Bearer-token, een header of een handtekening) en plak de sleutel.',
  "Press 'Send a test draft' to see what your API answers.":
    "Druk op 'Testconcept versturen' om te zien wat je API antwoordt.",
  'Address articles are sent to': 'Adres waar artikelen naartoe gaan',
  'The full address of your own API endpoint, for example ':
    'Het volledige adres van je eigen API-endpoint, bijvoorbeeld ',
  'The address of your Quillory Shopify app, ending in /api/article.':
    'Het adres van je Quillory Shopify-app, eindigend op /api/article.',
  'Where the plugin listens. Press the button to fill in the standard address for your domain.':
    'Waar de plugin luistert. Druk op de knop om het standaardadres voor je domein in te vullen.',
  'API key / token': 'API-sleutel / token',
  Secret: 'Geheim',
  'The key your API expects. It is sent the way you choose below.':
    'De sleutel die je API verwacht. Hij wordt verstuurd zoals je hieronder kiest.',
  'A long random password that only your website and this app know. Create one here, then paste exactly the same value on the website side.':
    'Een lang willekeurig wachtwoord dat alleen je website en deze app kennen. Maak het hier aan en plak precies dezelfde waarde aan de kant van de website.',
  'Create a secret': 'Geheim aanmaken',
  Code: 'Code',
  Copy: 'Kopiëren',
  'How your API receives articles': 'Hoe je API artikelen ontvangt',
  'The key is sent as': 'De sleutel wordt verstuurd als',
  'Bearer = Authorization: Bearer <key>. Header = your own header name. Signature = HMAC of the body in X-Webhook-Signature.':
    'Bearer = Authorization: Bearer <sleutel>. Header = je eigen headernaam. Handtekening = HMAC van de body in X-Webhook-Signature.',
  'Bearer token': 'Bearer-token',
  'Custom header': 'Eigen header',
  'Signature (HMAC)': 'Handtekening (HMAC)',
  'Nothing (no key)': 'Niets (geen sleutel)',
  'Header name': 'Headernaam',
  'For example X-API-Key': 'Bijvoorbeeld X-API-Key',
  'Request method': 'Verzoekmethode',
  'Body format': 'Bodyformaat',
  'Standard = one flat JSON object with all article fields. Or use the Laravel format, the WordPress format, or build your own body.':
    'Standaard = één plat JSON-object met alle artikelvelden. Of gebruik het Laravel-formaat, het WordPress-formaat, of stel je eigen body samen.',
  'Standard (flat JSON)': 'Standaard (platte JSON)',
  'Laravel / Shopify format': 'Laravel- / Shopify-formaat',
  'WordPress format': 'WordPress-formaat',
  'My own body (template)': 'Mijn eigen body (sjabloon)',
  'Your request body (JSON)': 'Je verzoekbody (JSON)',
  'Use {{variables}} inside the text. A value that is only a variable keeps its type, so lists stay lists.':
    'Gebruik {{variables}} in de tekst. Een waarde die alleen uit een variabele bestaat, houdt haar type, dus lijsten blijven lijsten.',
  Variables: 'Variabelen',
  'Updating an article that was already sent': 'Een al verstuurd artikel bijwerken',
  'Address for updates (optional)': 'Adres voor updates (optioneel)',
  'Use {id} for the id your API returned, e.g. ':
    'Gebruik {id} voor het id dat je API teruggaf, bijv. ',
  '. Empty = send to the same address again.': '. Leeg = opnieuw naar hetzelfde adres sturen.',
  'Update method': 'Updatemethode',
  'Where is the id in the answer? (optional)': 'Waar staat het id in het antwoord? (optioneel)',
  'For example data.id. Empty = Quillory looks for id, post_id and data.id.':
    'Bijvoorbeeld data.id. Leeg = Quillory zoekt naar id, post_id en data.id.',
  'Send a test draft': 'Testconcept versturen',
  'Test the connection': 'De verbinding testen',
  'Testing connection…': 'Verbinding testen…',
  'Your API answered: {answer}': 'Je API antwoordde: {answer}',
  'Connection OK — the site answered and accepted the secret.':
    'Verbinding OK — de site antwoordde en accepteerde het geheim.',
  'WordPress answered 404: the plugin is probably not active, or the address is wrong.':
    'WordPress antwoordde 404: de plugin is waarschijnlijk niet actief, of het adres klopt niet.',
  'This site has no secret. Create one and enter the same secret in WordPress under Settings → Quillory.':
    'Deze site heeft nog geen geheim. Maak er een aan en vul hetzelfde geheim in WordPress in onder Instellingen → Quillory.',
  "WordPress refused the secret. Enter the same secret as in WordPress under Settings → Quillory, and check that this computer's clock is right.":
    'WordPress weigerde het geheim. Vul hetzelfde geheim in als in WordPress onder Instellingen → Quillory, en controleer of de klok van deze computer goed staat.',
  'The plugin answers, but not at this address (404). Articles go to …/wp-json/quillory/v1/article.':
    'De plugin antwoordt, maar niet op dit adres (404). Artikelen gaan naar …/wp-json/quillory/v1/article.',
  'The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.':
    'De server weigerde het geheim (401). Controleer QUILLORY_INGEST_SECRET.',
  'Endpoint not found (404). The URL should end in /quillory/ingest.':
    'Endpoint niet gevonden (404). Het adres moet eindigen op /quillory/ingest.',
  'Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env.':
    'Ontvangen staat uit op de server: zet QUILLORY_INGEST_SECRET in zijn .env.',
  "The site refused the secret. Check it under Sites → Edit → Connect: it must match the one set on the site, and this computer's clock must be right.":
    'De site weigerde het geheim. Controleer het onder Sites → Bewerken → Koppelen: het moet gelijk zijn aan het geheim dat op de site is ingesteld, en de klok van deze computer moet goed staan.',
  'This site has no webhook URL': 'Deze site heeft geen webhook-URL',
  'This site has no address to send articles to':
    'Deze site heeft geen adres om artikelen naartoe te sturen',
  "The receiving address must use https to carry the site's secret":
    'Het ontvangstadres moet https gebruiken om het geheim van de site mee te sturen',
  "The site's key holds a line break or NUL and cannot be sent in a header":
    'De sleutel van de site bevat een regeleinde of NUL en kan niet in een header worden verstuurd',
  'Request to {host} failed: timed out':
    'Het verzoek aan {host} is mislukt: er kwam niet op tijd antwoord',
  'The server answered {status}': 'De server antwoordde {status}',
  'Your API answered {status}: {reply}': 'Je API antwoordde {status}: {reply}',
  'Site answered {status}: {reply}': 'De site antwoordde {status}: {reply}',
  'The site sent this request on to {url}. Check the address articles are sent to (Sites → Edit).':
    'De site stuurde dit verzoek door naar {url}. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
  '{url} does not answer as the Quillory plugin does. Check the address articles are sent to (Sites → Edit).':
    '{url} antwoordt niet zoals de Quillory-plugin. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
  '{url} does not answer as the Quillory Laravel package does. Check the address articles are sent to (Sites → Edit).':
    '{url} antwoordt niet zoals het Laravel-pakket van Quillory. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
  '{url} does not answer as the Quillory Shopify app does. Check the address articles are sent to (Sites → Edit).':
    '{url} antwoordt niet zoals de Shopify-app van Quillory. Controleer het adres waar artikelen naartoe gaan (Sites → Bewerken).',
  'The HTML of the article "{title}" (id {id}) is larger than 6 MB, the most that can be checked safely at once, so the site was not exported. Shorten it and export again.':
    'De HTML van het artikel "{title}" (id {id}) is groter dan 6 MB, het meeste dat in één keer veilig gecontroleerd kan worden, dus de site is niet geëxporteerd. Maak het korter en exporteer opnieuw.',
  'The HTML of the article "{title}" (id {id}) is too complex to check safely, so the site was not exported. Simplify its deeply nested or repeated formatting and export again.':
    'De HTML van het artikel "{title}" (id {id}) is te complex om veilig te controleren, dus de site is niet geëxporteerd. Vereenvoudig de diep geneste of herhaalde opmaak ervan en exporteer opnieuw.',
  '{url} answered {status}': '{url} antwoordde {status}',
  'The server could not be reached. Check the domain and that the site is online.':
    'De server was niet bereikbaar. Controleer het domein en of de site online is.',
  'Ask the AI what is wrong': 'Vraag de AI wat er mis is',
  Advanced: 'Geavanceerd',
  'WordPress URL (price updates)': 'WordPress-URL (prijsupdates)',
  'Only for product articles: the main address of the WordPress site, used to update prices later.':
    'Alleen voor productartikelen: het hoofdadres van de WordPress-site, gebruikt om later prijzen bij te werken.',
  'Serper API key for this site (optional, overrides Settings)':
    'Serper-API-sleutel voor deze site (optioneel, gaat voor Instellingen)',
  'Only if this site should use its own Serper account for competitor research.':
    'Alleen als deze site een eigen Serper-account moet gebruiken voor concurrentieonderzoek.',
  'Not sure how to connect?': 'Weet je niet hoe je moet koppelen?',
  'I look at your website, ask two short questions and fill in this step for you.':
    'Ik bekijk je website, stel twee korte vragen en vul deze stap voor je in.',
  'Help me connect': 'Help me koppelen',
  'Filled in with your existing secret. If the test below fails, check the secret in your plugin or .env.':
    'Ingevuld met je bestaande geheim. Mislukt de test hieronder, controleer dan het geheim in je plugin of .env.',
  'Filled in. Next: install it on your website (download below), paste the secret from the Secret field into its settings, then press Test the connection.':
    'Ingevuld. Nu: installeer het op je website (download hieronder), plak het geheim uit het veld Geheim in de instellingen ervan en druk dan op De verbinding testen.',
  'Fill in the domain in step 1 first, then I can look at your website.':
    'Vul eerst het domein in bij stap 1, dan kan ik naar je website kijken.',
  'Connection assistant': 'Koppelhulp',
  'Looking at {domain}…': 'Ik bekijk {domain}…',
  'Go to step 1': 'Naar stap 1',
  'Your website looks like it is built with {platform}.':
    'Je website lijkt gebouwd te zijn met {platform}.',
  'The Quillory plugin or package is already installed.':
    'De Quillory-plugin of het Quillory-pakket is al geïnstalleerd.',
  'I did not find the Quillory plugin or package on it yet.':
    'Ik heb de Quillory-plugin of het Quillory-pakket er nog niet op gevonden.',
  'Your website looks like it is built with {platform}. Quillory cannot publish to it directly.':
    'Je website lijkt gebouwd te zijn met {platform}. Quillory kan daar niet rechtstreeks naar publiceren.',
  'You can still write articles here and copy them from the article editor into your site, use the Custom API option if your system has an API, or choose one of the platforms below if I am wrong.':
    'Je kunt hier nog steeds artikelen schrijven en ze vanuit de artikeleditor naar je site kopiëren, de optie Eigen API gebruiken als je systeem een API heeft, of hieronder een van de platforms kiezen als ik het mis heb.',
  'I could not tell what your website is built with.':
    'Ik kon niet zien waarmee je website gebouwd is.',
  '1. What is your website built with?': '1. Waarmee is je website gebouwd?',
  '2. Is the Quillory plugin or package already installed on your website?':
    '2. Is de Quillory-plugin of het Quillory-pakket al op je website geïnstalleerd?',
  'No, not yet': 'Nee, nog niet',
  'I am not sure': 'Ik weet het niet zeker',
  'Paste the secret from your plugin settings (or .env)':
    'Plak het geheim uit de instellingen van je plugin (of .env)',
  'Leave it empty if you do not have it: I create a new one and you paste it into your website afterwards.':
    'Laat het leeg als je het niet hebt: ik maak een nieuw aan en jij plakt het daarna in je website.',
  'Fill in the form for me': 'Vul het formulier voor me in',
  'Shopify theme files / headers found': 'Shopify-themabestanden / -headers gevonden',
  'WordPress files (wp-content / wp-json) found':
    'WordPress-bestanden (wp-content / wp-json) gevonden',
  'Laravel session cookie found': 'Laravel-sessiecookie gevonden',
  'The Quillory plugin answers on /wp-json/quillory/v1/health':
    'De Quillory-plugin antwoordt op /wp-json/quillory/v1/health',
  'WordPress REST API answers on /wp-json/': 'WordPress REST API antwoordt op /wp-json/',
  'The Quillory ingest route exists (/quillory/ingest answered 401)':
    'De Quillory-ingestroute bestaat (/quillory/ingest antwoordde 401)',
  'The Quillory ingest route exists (/quillory/ingest answered 405)':
    'De Quillory-ingestroute bestaat (/quillory/ingest antwoordde 405)',
  'The Quillory ingest route exists (/quillory/ingest answered 503)':
    'De Quillory-ingestroute bestaat (/quillory/ingest antwoordde 503)',
  'Wix markers found': 'Wix-kenmerken gevonden',
  'Squarespace markers found': 'Squarespace-kenmerken gevonden',
  'Webflow markers found': 'Webflow-kenmerken gevonden',
  'Jimdo markers found': 'Jimdo-kenmerken gevonden',
  'Weebly markers found': 'Weebly-kenmerken gevonden',
  Formality: 'Formaliteit',
  "How formal the text is: informal uses 'you/je/tú', formal uses 'Dear reader / u / usted'.":
    "Hoe formeel de tekst is: informeel gebruikt 'you/je/tú', formeel gebruikt 'Dear reader / u / usted'.",
  informal: 'informeel',
  neutral: 'neutraal',
  formal: 'formeel',
  Audience: 'Doelgroep',
  "Who reads your articles. e.g. 'first-time dog owners, 25-45'.":
    "Wie je artikelen leest. bijv. 'nieuwe hondenbezitters, 25-45'.",
  'Writing style': 'Schrijfstijl',
  "e.g. 'practical and warm, short sentences, concrete examples'.":
    "bijv. 'praktisch en warm, korte zinnen, concrete voorbeelden'.",
  'Tone descriptors (comma separated)': "Toonwoorden (gescheiden door komma's)",
  'A few adjectives: friendly, direct, expert.':
    'Een paar bijvoeglijke naamwoorden: vriendelijk, direct, deskundig.',
  'Forbidden words': 'Verboden woorden',
  'Words the writer must never use, separated by commas.':
    "Woorden die de schrijver nooit mag gebruiken, gescheiden door komma's.",
  'Preferred vocabulary': 'Voorkeurswoorden',
  'Words or terms the writer should prefer.':
    'Woorden of termen die de schrijver bij voorkeur gebruikt.',
  'Extra writing instructions (max 5000)': 'Extra schrijfinstructies (max. 5000)',
  'Rules that apply to every article of this site: brand facts, claims to avoid, things to stress. One rule per line works best.':
    'Regels die voor elk artikel van deze site gelden: merkfeiten, beweringen om te vermijden, dingen om te benadrukken. Eén regel per lijn werkt het best.',
  'Categories that will be created when you save: {names}':
    'Categorieën die bij het opslaan worden aangemaakt: {names}',
  'Let the AI fill this in for you': 'Laat de AI dit voor je invullen',
  'Answer a few simple questions (or let the AI read your website first). It fills in your tone of voice, writing rules, schedule and categories. You can change everything afterwards.':
    'Beantwoord een paar eenvoudige vragen (of laat de AI eerst je website lezen). Hij vult je tone of voice, schrijfregels, planning en categorieën in. Je kunt alles daarna nog aanpassen.',
  'Start the assistant': 'De assistent starten',
  'A few questions': 'Een paar vragen',
  'Read my website and suggest answers': 'Lees mijn website en stel antwoorden voor',
  'Reading your website…': 'Je website lezen…',
  'Short answers are fine. Skip what you do not know — the AI chooses sensible defaults for that part.':
    'Korte antwoorden zijn prima. Sla over wat je niet weet — de AI kiest daar verstandige standaardwaarden voor.',
  'Create my setup': 'Mijn instellingen maken',
  'Creating your setup…': 'Je instellingen maken…',
  'This is what the AI suggests': 'Dit stelt de AI voor',
  Tone: 'Toon',
  Readers: 'Lezers',
  'Search intents': 'Zoekintenties',
  'Cluster size': 'Clustergrootte',
  'Articles per day': 'Artikelen per dag',
  target: 'doel',
  'Review mode': 'Controlemodus',
  'Writing rules for the AI (you can edit)': 'Schrijfregels voor de AI (je kunt ze aanpassen)',
  'Categories to create': 'Aan te maken categorieën',
  'Back to the questions': 'Terug naar de vragen',
  'Use this setup': 'Deze instellingen gebruiken',
  'Applied. Everything is filled in — check the fields in steps 3 and 4, change what you like, then save.':
    'Toegepast. Alles is ingevuld — controleer de velden in stap 3 en 4, pas aan wat je wilt en sla dan op.',
  'What is this website about? (the subject, what you offer or sell)':
    'Waar gaat deze website over? (het onderwerp, wat je aanbiedt of verkoopt)',
  'e.g. An online shop for dog food and accessories in the Netherlands.':
    'bijv. Een webwinkel voor hondenvoer en accessoires in Nederland.',
  'Who are your readers or customers?': 'Wie zijn je lezers of klanten?',
  'e.g. Dog owners aged 25-55, often first-time owners who want practical advice.':
    'bijv. Hondenbezitters van 25-55 jaar, vaak nieuwe baasjes die praktisch advies willen.',
  'What should the articles achieve? (traffic, sales, authority)':
    'Wat moeten de artikelen opleveren? (verkeer, verkoop, autoriteit)',
  'e.g. Mostly organic traffic, plus a few articles that help people choose a product.':
    'bijv. Vooral organisch verkeer, plus een paar artikelen die mensen helpen een product te kiezen.',
  'How should the articles sound? (tone, formal or informal)':
    'Hoe moeten de artikelen klinken? (toon, formeel of informeel)',
  "e.g. Friendly and direct, informal ('je'), no jargon.":
    "bijv. Vriendelijk en direct, informeel ('je'), geen vakjargon.",
  'Words or phrases to always use, and words never to use':
    'Woorden of zinnen die je altijd wilt gebruiken, en woorden die nooit mogen',
  "e.g. Always: 'puppy', 'brokken'. Never: 'goedkoop', 'beste ooit'.":
    "bijv. Altijd: 'puppy', 'brokken'. Nooit: 'goedkoop', 'beste ooit'.",
  'Rules or facts the writer must respect (prices, claims, brand rules)':
    'Regels of feiten waar de schrijver zich aan moet houden (prijzen, beweringen, merkregels)',
  'e.g. Prices in euros, never give medical advice, always recommend asking a vet.':
    "bijv. Prijzen in euro's, nooit medisch advies geven, altijd aanraden een dierenarts te vragen.",
  'Which topics or categories do you write about?':
    'Over welke onderwerpen of categorieën schrijf je?',
  'e.g. Food, training, health, accessories.': 'bijv. Voeding, training, gezondheid, accessoires.',
  'How many articles per week, and how involved do you want to be? (check every article, only the weak ones, or let the AI publish)':
    'Hoeveel artikelen per week, en hoe betrokken wil je zijn? (elk artikel controleren, alleen de zwakke, of de AI laten publiceren)',
  'e.g. 5 per week; I only want to check the weaker ones.':
    'bijv. 5 per week; ik wil alleen de zwakkere controleren.',
  'Articles per day (min)': 'Artikelen per dag (min.)',
  'How many articles are published on a normal day.':
    'Hoeveel artikelen er op een gewone dag worden gepubliceerd.',
  'Articles per day (max)': 'Artikelen per dag (max.)',
  'Capped at 5 per day': 'Maximaal 5 per dag',
  'Total articles target': 'Doel totaal aantal artikelen',
  'How many articles you plan in total. Used when the AI suggests new topics, so it does not plan more than you want.':
    'Hoeveel artikelen je in totaal plant. Wordt gebruikt als de AI nieuwe onderwerpen voorstelt, zodat hij niet meer plant dan je wilt.',
  'Do not publish on': 'Niet publiceren op',
  'Days without new articles.': 'Dagen zonder nieuwe artikelen.',
  'Cluster size min (3-50)': 'Clustergrootte min. (3-50)',
  'A cluster is one pillar article plus supporting articles on a topic. This is the smallest number of articles per topic.':
    'Een cluster is één pijlerartikel plus ondersteunende artikelen over een onderwerp. Dit is het kleinste aantal artikelen per onderwerp.',
  'Cluster size max (3-50)': 'Clustergrootte max. (3-50)',
  'The largest number of articles per topic.': 'Het grootste aantal artikelen per onderwerp.',
  'Search intents to cover': 'Zoekintenties om te dekken',
  'The kinds of questions your articles answer. Informational = learn something, practical = how to do it, checklist = step lists, comparison = which one to choose.':
    'Het soort vragen dat je artikelen beantwoorden. Informatief = iets leren, praktisch = hoe doe je het, checklist = stappenlijsten, vergelijking = welke kies je.',
  'Review mode for this site': 'Controlemodus voor deze site',
  'How much the AI decides: First draft = you check every article, Smart = you check weak ones, Autopilot = the AI publishes.':
    'Hoeveel de AI beslist: Eerste versie = jij controleert elk artikel, Slim = jij controleert de zwakke, Automatische piloot = de AI publiceert.',
  'Use the default (Settings)': 'De standaard gebruiken (Instellingen)',
  'Status in WordPress': 'Status in WordPress',
  'Published, or a draft you finish in WordPress yourself.':
    'Gepubliceerd, of een concept dat je zelf in WordPress afmaakt.',
  'Return on investment (optional)': 'Rendement (optioneel)',
  'ROI: value per conversion': 'ROI: waarde per conversie',
  'ROI: currency': 'ROI: valuta',
  'ROI: cost per article': 'ROI: kosten per artikel',
  'ROI: cost per pillar': 'ROI: kosten per pijler',
  'Optional. Every published article is translated and published on these sites (each runs the Quillory plugin). The article language of this site is {lang}.':
    'Optioneel. Elk gepubliceerd artikel wordt vertaald en op deze sites gepubliceerd (elk draait de Quillory-plugin). De artikeltaal van deze site is {lang}.',
  'Plugin webhook URL': 'Webhook-URL van de plugin',
  'Plugin secret': 'Geheim van de plugin',
  '+ Add language version': '+ Taalversie toevoegen',
  // Affiliate import and product pages
  'Site & network': 'Site en netwerk',
  'Browse products': 'Producten bekijken',
  'Group products': 'Producten groeperen',
  'Review briefs': 'Briefs nakijken',
  'Creating…': 'Aanmaken…',
  'Create {n} brief(s)': '{n} brief(s) aanmaken',
  'Select a site…': 'Kies een site…',
  'Affiliate network': 'Affiliatenetwerk',
  'Credentials saved': 'Inloggegevens opgeslagen',
  'Enter credentials below to enable this network':
    'Vul hieronder je inloggegevens in om dit netwerk te gebruiken',
  '(default)': '(standaard)',
  '{name} credentials': 'Inloggegevens {name}',
  'No account yet?': 'Nog geen account?',
  Validate: 'Controleren',
  'Make default network': 'Standaardnetwerk maken',
  'Credentials are stored on this computer, in the site settings.':
    'Inloggegevens worden op deze computer bewaard, in de site-instellingen.',
  'Credentials are valid': 'Inloggegevens zijn geldig',
  'Invalid credentials': 'Ongeldige inloggegevens',
  'Default network set': 'Standaardnetwerk ingesteld',
  'Credentials removed': 'Inloggegevens verwijderd',
  'All products': 'Alle producten',
  'This network has no category list. Use search.':
    'Dit netwerk heeft geen categorielijst. Gebruik zoeken.',
  'Search in {name}…': 'Zoeken in {name}…',
  'Search products…': 'Producten zoeken…',
  'Searching…': 'Zoeken…',
  '{n} selected': '{n} geselecteerd',
  clear: 'wissen',
  'No products found.': 'Geen producten gevonden.',
  'no EAN': 'geen EAN',
  '{n} result(s) · page {page}': '{n} resultaten · pagina {page}',
  Previous: 'Vorige',
  'Next page': 'Volgende pagina',
  'Search or pick a category to see products.': 'Zoek of kies een categorie om producten te zien.',
  'Enter a search term or pick a category.': 'Vul een zoekterm in of kies een categorie.',
  '{n} product(s) selected.': '{n} product(en) geselecteerd.',
  'Group into roundup articles': 'Groeperen in overzichtsartikelen',
  'Several products per article (best-of / top N).':
    'Meerdere producten per artikel (beste van / top N).',
  'One article per product': 'Eén artikel per product',
  'A review-style brief for every product.': 'Een brief in reviewstijl voor elk product.',
  'Products per article': 'Producten per artikel',
  '{n} brief(s) will be generated (max 50 per import).':
    'Er worden {n} brief(s) gemaakt (max. 50 per import).',
  'At most 50 briefs per import. Remove some briefs or select fewer products.':
    'Maximaal 50 briefs per import. Verwijder een paar briefs of kies minder producten.',
  'Brief {n} · {count} product(s)': 'Brief {n} · {count} product(en)',
  Title: 'Titel',
  'Focus keyword': 'Focuszoekwoord',
  'Secondary keywords (one per line)': 'Secundaire zoekwoorden (één per regel)',
  'Blog category': 'Blogcategorie',
  None: 'Geen',
  'Writing instructions': 'Schrijfinstructies',
  'Searching other networks…': 'Andere netwerken doorzoeken…',
  'Find alternative buy links': 'Alternatieve kooplinks zoeken',
  'No briefs. Go back and select products.': 'Geen briefs. Ga terug en kies producten.',
  'Ready to create': 'Klaar om aan te maken',
  'product brief(s) for': 'productbrief(s) voor',
  from: 'van',
  'product(s) in total.': 'product(en) in totaal.',
  '{n} alternative buy link(s) attached.': '{n} alternatieve kooplink(s) toegevoegd.',
  'Briefs enter the content queue as pending (commercial intent), their keywords are registered and publish dates are planned automatically.':
    'Briefs komen als wachtend in de contentwachtrij (commerciële intentie), hun zoekwoorden worden geregistreerd en publicatiedata worden automatisch gepland.',
  '{n} brief(s) added to the content queue and scheduled.':
    '{n} brief(s) toegevoegd aan de contentwachtrij en ingepland.',
  'Check prices now': 'Prijzen nu controleren',
  '+ New product page': '+ Nieuwe productpagina',
  'In the queue': 'In de contentwachtrij',
  unscheduled: 'niet ingepland',
  'No product pages yet. Create one to start tracking prices.':
    "Nog geen productpagina's. Maak er een om prijzen te volgen.",
  Status: 'Status',
  'Tracked links': 'Gevolgde links',
  'Last price check': 'Laatste prijscontrole',
  History: 'Geschiedenis',
  'New product page': 'Nieuwe productpagina',
  'Page title': 'Paginatitel',
  'Max 500 characters': 'Max. 500 tekens',
  'Secondary keywords': 'Secundaire zoekwoorden',
  'Press Enter or comma to add': 'Druk op Enter of een komma om toe te voegen',
  'Product names': 'Productnamen',
  'Add a product name': 'Voeg een productnaam toe',
  '1 to 15 products': '1 tot 15 producten',
  Create: 'Aanmaken',
  'Product page queued': 'Productpagina in de wachtrij gezet',
  'Checking prices…': 'Prijzen controleren…',
  'Prices checked: {updated} updated, {skipped} skipped, {failed} failed':
    'Prijzen gecontroleerd: {updated} bijgewerkt, {skipped} overgeslagen, {failed} mislukt',
  'Price history: {title}': 'Prijsgeschiedenis: {title}',
  'No prices recorded yet.': 'Nog geen prijzen vastgelegd.',
  Fetched: 'Opgehaald',
  EAN: 'EAN',
  Provider: 'Netwerk',
  Price: 'Prijs',

  // Integrations, content queue and articles
  'Quillory Desktop writes the article and sends it to your website. How it arrives depends on your platform. Choose the platform per site (Sites → Edit → Connect), enter the address and the secret, and press Test.':
    'Quillory Desktop schrijft het artikel en stuurt het naar je website. Hoe het aankomt, hangt af van je platform. Kies per site het platform (Sites → Bewerken → Koppelen), vul het adres en het geheim in en druk op Testen.',
  Compare: 'Vergelijken',
  Copied: 'Gekopieerd',
  'The Quillory plugin receives your articles, creates the post, handles categories, tags, FAQ, images (converted to WebP) and turns the [INTERNAL_LINK] placeholders into real links. This is the most complete integration.':
    'De Quillory-plugin ontvangt je artikelen, maakt het bericht aan, regelt categorieën, tags, FAQ en afbeeldingen (omgezet naar WebP) en maakt van de [INTERNAL_LINK]-plaatshouders echte links. Dit is de meest complete integratie.',
  'Install the plugin': 'Installeer de plugin',
  'Download the plugin zip (version 2.4.0). Older versions cannot schedule posts or receive images from the app, so replace an older plugin with this one.':
    'Download de plugin-zip (versie 2.4.0). Oudere versies kunnen geen berichten inplannen of afbeeldingen uit de app ontvangen, dus vervang een oudere plugin door deze.',
  'Download the WordPress plugin (zip)': 'Download de WordPress-plugin (zip)',
  'In WordPress: Plugins → Add New → Upload Plugin → choose the zip → Activate.':
    'In WordPress: Plugins → Nieuwe plugin → Plugin uploaden → kies de zip → Activeren.',
  'Set a secret in the plugin': 'Stel een geheim in de plugin in',
  "Open the plugin's settings page in WordPress and enter a long random secret. You will use the same secret in the app.":
    'Open in WordPress de instellingenpagina van de plugin en vul een lang, willekeurig geheim in. Hetzelfde geheim gebruik je in de app.',
  'Connect the site in the app': 'Koppel de site in de app',
  'Sites → Connect site (or Edit) → step 2, Connect:':
    'Sites → Site koppelen (of Bewerken) → stap 2, Koppelen:',
  Platform: 'Platform',
  'the secret from step 2': 'het geheim uit stap 2',
  "In the same step, press 'Test the connection'. A green message means WordPress answered.":
    "Druk in dezelfde stap op 'De verbinding testen'. Een groene melding betekent dat WordPress antwoordde.",
  'What happens when you publish': 'Wat er gebeurt als je publiceert',
  'Publishing the same article again updates the existing post (it is found by its id), including status, FAQ and images.':
    'Als je hetzelfde artikel opnieuw publiceert, wordt het bestaande bericht bijgewerkt (het wordt op id gevonden), inclusief status, FAQ en afbeeldingen.',
  'A future publish date makes WordPress publish the post itself at that time, even if your computer is off.':
    'Met een publicatiedatum in de toekomst publiceert WordPress het bericht zelf op dat moment, ook als je computer uit staat.',
  "'Send as draft' creates the post as a draft so you can finish it in WordPress.":
    "'Als concept versturen' maakt het bericht aan als concept, zodat je het in WordPress kunt afmaken.",
  'Product articles can have their prices updated automatically by the app (daily).':
    'Bij productartikelen kan de app de prijzen automatisch bijwerken (dagelijks).',
  'If the test fails: check that the REST API is not blocked by a security plugin or firewall, that the site uses https, and that the secret is identical on both sides.':
    'Mislukt de test? Controleer of de REST API niet door een beveiligingsplugin of firewall wordt geblokkeerd, of de site https gebruikt en of het geheim aan beide kanten gelijk is.',
  'The Laravel package adds an endpoint to your own application that receives articles, resolves internal link placeholders, rehosts images, builds the FAQ and saves the post in your database. It also links the articles of a cluster to each other.':
    'Het Laravel-pakket voegt een endpoint toe aan je eigen applicatie dat artikelen ontvangt, plaatshouders voor interne links oplost, afbeeldingen zelf host, de FAQ opbouwt en het bericht in je database opslaat. Het linkt ook de artikelen van een cluster aan elkaar.',
  'Install the package in your Laravel project': 'Installeer het pakket in je Laravel-project',
  "Not on Packagist for you? Download the package, unzip it into your project's packages/ folder and add it as a path repository in composer.json. Version 1.1.0 contains the endpoint the app publishes to; version 1.0.0 does not.":
    'Niet op Packagist voor jou? Download het pakket, pak het uit in de map packages/ van je project en voeg het als path-repository toe in composer.json. Versie 1.1.0 bevat het endpoint waar de app naar publiceert; versie 1.0.0 niet.',
  'Download the Laravel package (zip)': 'Download het Laravel-pakket (zip)',
  'Choose a secret': 'Kies een geheim',
  'Add to your .env (without a secret the endpoint stays switched off):':
    'Zet in je .env (zonder geheim blijft het endpoint uit):',
  'Use the built-in posts, or your own model': 'Gebruik de ingebouwde berichten of je eigen model',
  "By default articles are saved in the package's own tables (ql_blog_posts, ql_blog_categories). To save them in your existing blog table, point QUILLORY_POST_MODEL at your model and implement the BlogReceivable contract; see the package README.":
    'Standaard worden artikelen opgeslagen in de eigen tabellen van het pakket (ql_blog_posts, ql_blog_categories). Wil je ze in je bestaande blogtabel opslaan, laat QUILLORY_POST_MODEL dan naar je model wijzen en implementeer het BlogReceivable-contract; zie de README van het pakket.',
  'the value of QUILLORY_INGEST_SECRET': 'de waarde van QUILLORY_INGEST_SECRET',
  "In the same step, press 'Test the connection'. A positive result means the address is right and the secret was accepted.":
    "Druk in dezelfde stap op 'De verbinding testen'. Een positief resultaat betekent dat het adres klopt en het geheim is geaccepteerd.",
  'Link the cluster articles': 'Link de clusterartikelen',
  'After publishing a batch, run the distribute command to add links between the articles of a cluster (pillar first):':
    'Voer na het publiceren van een reeks het distribute-commando uit om links tussen de artikelen van een cluster toe te voegen (pijler eerst):',
  "Good to know: sending the same article again updates it (matched on the slug). A draft or a future date is sent as 'unpublished' — Laravel has no scheduling here, so publish it yourself later. The featured image must be a web address; an image generated on your computer is not sent.":
    "Goed om te weten: hetzelfde artikel opnieuw versturen werkt het bij (gevonden op de slug). Een concept of een datum in de toekomst wordt als 'unpublished' verstuurd — Laravel plant hier niets in, dus publiceer het later zelf. De uitgelichte afbeelding moet een webadres zijn; een afbeelding die op je computer is gemaakt, wordt niet verstuurd.",
  'Test results: 401 = wrong secret. 503 = QUILLORY_INGEST_SECRET is not set on the server. 404 = wrong address (it must end in /quillory/ingest).':
    'Testresultaten: 401 = verkeerd geheim. 503 = QUILLORY_INGEST_SECRET is niet ingesteld op de server. 404 = verkeerd adres (het moet eindigen op /quillory/ingest).',
  'Shopify has no installable plugin. Quillory offers a Liquid bundle for your theme that shows article types and related cluster articles. Publishing articles into Shopify is done by the Quillory Shopify app.':
    'Shopify heeft geen installeerbare plugin. Quillory biedt een Liquid-bundel voor je thema die artikeltypes en verwante clusterartikelen toont. Artikelen in Shopify publiceren doet de Quillory Shopify-app.',
  'Honest status: the Liquid bundle is complete, but sending articles from this desktop app to the Shopify app uses the same format as Laravel and has not been tested against a real Shopify store.':
    'Eerlijke stand van zaken: de Liquid-bundel is compleet, maar het versturen van artikelen vanuit deze desktop-app naar de Shopify-app gebruikt hetzelfde formaat als Laravel en is niet getest met een echte Shopify-winkel.',
  'Add the Liquid bundle to your theme': 'Voeg de Liquid-bundel toe aan je thema',
  'Download the Shopify bundle (zip)': 'Download de Shopify-bundel (zip)',
  'Online Store → Themes → Edit code. Add these files from the plugin-shopify-quillory folder:':
    "Onlinewinkel → Thema's → Code bewerken. Voeg deze bestanden uit de map plugin-shopify-quillory toe:",
  'Load the stylesheet and show the related articles':
    'Laad het stylesheet en toon de verwante artikelen',
  'In layout/theme.liquid, inside <head>:': 'In layout/theme.liquid, binnen <head>:',
  'At the bottom of your article template:': 'Onderaan je artikelsjabloon:',
  'Create the metafields': 'Maak de metavelden aan',
  'Settings → Custom data → Articles:': 'Instellingen → Aangepaste data → Artikelen:',
  'single-line text (pillar, cluster, commercial, …)':
    'tekst van één regel (pillar, cluster, commercial, …)',
  'single-line text': 'tekst van één regel',
  'list of article references': 'lijst van artikelverwijzingen',
  'article reference (optional)': 'artikelverwijzing (optioneel)',
  'Publishing from the app': 'Publiceren vanuit de app',
  'the secret of your Shopify app': 'het geheim van je Shopify-app',
  'The app sends title, body, handle, blog, tags, FAQ and the published flag, with the secret in the X-Quillory-Secret header.':
    'De app verstuurt titel, tekst, handle, blog, tags, FAQ en de publicatievlag, met het geheim in de header X-Quillory-Secret.',
  'The bundle never changes the article text: sources and external links stay as they are. Inline link injection is skipped for articles that already contain links.':
    'De bundel verandert de artikeltekst nooit: bronnen en externe links blijven zoals ze zijn. Links in de tekst worden niet toegevoegd bij artikelen die al links bevatten.',
  'Use this when your website or system has its own API. Quillory sends every article as a JSON request to an address you choose, with the key the way your API expects it.':
    'Gebruik dit als je website of systeem een eigen API heeft. Quillory stuurt elk artikel als JSON-verzoek naar een adres dat jij kiest, met de sleutel zoals je API die verwacht.',
  'Choose Custom API for the site': 'Kies Eigen API voor de site',
  'Sites → Connect site (or Edit) → step 2 → Custom API.':
    'Sites → Site koppelen (of Bewerken) → stap 2 → Eigen API.',
  'the key your API gives you': 'de sleutel die je API je geeft',
  'Tell it how to send the key': 'Geef aan hoe de sleutel wordt verstuurd',
  'your own header name, for example': 'je eigen headernaam, bijvoorbeeld',
  'a SHA-256 signature of the body in the X-Webhook-Signature header':
    'een SHA-256-handtekening van de body in de header X-Webhook-Signature',
  'Choose what the request looks like': 'Kies hoe het verzoek eruitziet',
  'The standard body is one flat JSON object:': 'De standaardbody is één plat JSON-object:',
  'Or pick the Laravel or WordPress format, or write your own body with {{variables}}:':
    'Of kies het Laravel- of WordPress-formaat, of schrijf je eigen body met {{variabelen}}:',
  'Updates and ids': "Updates en id's",
  'When your API answers with an id (id, post_id or data.id, or a path you choose), Quillory remembers it. Publishing the same article again then uses the update address (with {id}) and method, for example PUT ':
    'Als je API antwoordt met een id (id, post_id of data.id, of een pad dat jij kiest), onthoudt Quillory die. Publiceer je hetzelfde artikel opnieuw, dan worden het update-adres (met {id}) en de methode gebruikt, bijvoorbeeld PUT ',
  '. Without an update address the article is sent to the same address again.':
    '. Zonder update-adres gaat het artikel opnieuw naar hetzelfde adres.',
  'Test it': 'Test het',
  "'Send a test draft' sends one clearly marked test article (not published) and shows what your API answers, including its error message if it refuses. Delete the test article in your system afterwards.":
    "'Testconcept versturen' stuurt één duidelijk gemarkeerd testartikel (niet gepubliceerd) en toont wat je API antwoordt, ook de foutmelding als die weigert. Verwijder het testartikel daarna in je systeem.",
  'Internal link placeholders like [INTERNAL_LINK: …] stay in the text unless your system resolves them. Images from your computer are only sent as base64 in the body.':
    'Plaatshouders voor interne links zoals [INTERNAL_LINK: …] blijven in de tekst staan, tenzij je systeem ze oplost. Afbeeldingen van je computer gaan alleen als base64 in de body mee.',
  Feature: 'Functie',
  'Publish and update an article': 'Een artikel publiceren en bijwerken',
  'via the Shopify app': 'via de Shopify-app',
  'Send as draft': 'Als concept versturen',
  'Schedule for later (also when your computer is off)':
    'Inplannen voor later (ook als je computer uit staat)',
  'if your API supports publish_date': 'als je API publish_date ondersteunt',
  'Featured image from your computer': 'Uitgelichte afbeelding van je computer',
  'as base64 in the body': 'als base64 in de body',
  'Images inside the article text': 'Afbeeldingen in de artikeltekst',
  'web addresses only': 'alleen webadressen',
  'your API decides': 'je API beslist',
  'Internal link placeholders become real links':
    'Plaatshouders voor interne links worden echte links',
  'FAQ with schema markup': 'FAQ met schema-opmaak',
  'sent as data': 'als data verstuurd',
  'Links between the articles of a cluster': 'Links tussen de artikelen van een cluster',
  'plugin, automatic': 'plugin, automatisch',
  'artisan command': 'artisan-commando',
  'Liquid related-articles block': 'Liquid-blok met verwante artikelen',
  'Price updates for product articles': 'Prijsupdates voor productartikelen',
  'Translations to other language sites': 'Vertalingen naar sites in andere talen',
  '+ Add keywords': '+ Zoekwoorden toevoegen',
  'Resend {n}': '{n} opnieuw versturen',
  'All statuses': 'Alle statussen',
  'Add keywords': 'Zoekwoorden toevoegen',
  general: 'algemeen',
  product: 'product',
  'Article template': 'Artikelsjabloon',
  'One per line: keyword or keyword | title': 'Eén per regel: zoekwoord of zoekwoord | titel',
  'Publish dates are planned automatically (articles per day, excluded days). For clusters use Topics.':
    'Publicatiedatums worden automatisch gepland (artikelen per dag, uitgesloten dagen). Gebruik Onderwerpen voor clusters.',
  'Add to queue': 'Aan wachtrij toevoegen',
  'Connect a site first.': 'Koppel eerst een site.',
  'The queue is empty.': 'De wachtrij is leeg.',
  publish: 'publicatie',
  'Write now': 'Nu schrijven',
  Approve: 'Goedkeuren',
  Reject: 'Afwijzen',
  'What should be improved?': 'Wat moet er beter?',
  'Rewriting…': 'Herschrijven…',
  'No rewrites left: the brief was rejected':
    'Geen herschrijvingen meer over: de briefing is afgewezen',
  Rejected: 'Afgewezen',
  'Queued again': 'Weer in de wachtrij',
  'Queued for writing again': 'Opnieuw in de wachtrij om te schrijven',
  Brief: 'Briefing',
  'Secondary keywords (comma separated)': "Secundaire zoekwoorden (gescheiden door komma's)",
  'Chosen for this article': 'Gekozen voor dit artikel',
  "From the topic's default": 'Standaard van het onderwerp',
  'Matched automatically by search intent': 'Automatisch gekozen op zoekintentie',
  'No template matches — the writer uses its standard structure.':
    'Geen sjabloon past — de schrijver gebruikt zijn standaardopbouw.',
  Instructions: 'Instructies',
  'retries {n}/{max}': 'pogingen {n}/{max}',
  'Pipeline progress': 'Voortgang van de pipeline',
  'Pipeline log': 'Pipeline-logboek',
  'No articles yet. Generate one from the content queue.':
    'Nog geen artikelen. Laat er een schrijven vanuit de contentwachtrij.',
  created: 'gemaakt',
  'Delete this article?': 'Dit artikel verwijderen?',
  'Edit article': 'Artikel bewerken',
  // The core's other refusals of article HTML: too large, no thread.
  'This HTML is larger than 6 MB, the most that can be checked safely at once. Shorten the article and try again.':
    'Deze HTML is groter dan 6 MB, het meeste dat in één keer veilig gecontroleerd kan worden. Maak het artikel korter en probeer het opnieuw.',
  'This HTML would be larger than 6 MB once checked, the most that can be stored: characters such as & and < in its text are stored written out (as &amp; and &lt;), which makes it longer. Shorten the article or that text and try again.':
    'Deze HTML zou na de controle groter zijn dan 6 MB, het meeste dat opgeslagen kan worden: tekens als & en < in de tekst worden uitgeschreven opgeslagen (als &amp; en &lt;), waardoor hij langer wordt. Maak het artikel of die tekst korter en probeer het opnieuw.',
  'This HTML could not be checked now: other checks hold the memory it needs. Try again in a moment.':
    'Deze HTML kon nu niet worden gecontroleerd: andere controles houden het geheugen vast dat ervoor nodig is. Probeer het zo meteen opnieuw.',
  'This HTML could not be checked now: no thread could be started to limit how long the check takes. Try again in a moment.':
    'Deze HTML kon nu niet gecontroleerd worden: er kon geen thread gestart worden om de duur van de controle te begrenzen. Probeer het zo opnieuw.',
  // The core's refusal of article HTML whose check would cost far more than its length.
  'This HTML is too complex to check safely: it would take far more time or memory than HTML of its length needs. Simplify deeply nested or repeated formatting and try again.':
    'Deze HTML is te complex om veilig te controleren: dat kost veel meer tijd of geheugen dan HTML van deze lengte nodig heeft. Vereenvoudig diep geneste of herhaalde opmaak en probeer het opnieuw.',
  'Approve & publish': 'Goedkeuren & publiceren',
  'Send as draft to WordPress': 'Als concept naar WordPress sturen',
  'Publish as new post': 'Publiceren als nieuw bericht',
  'Schedule on site': 'Inplannen op de site',
  Publish: 'Publiceren',
  'Publishing…': 'Publiceren…',
  'The post was no longer on the site, so it was made again as post {id}.':
    'Het bericht stond niet meer op de site en is daarom opnieuw gemaakt als bericht {id}.',
  'Sent to your site': 'Naar je site verstuurd',
  'Sending to WordPress as a draft…': 'Als concept naar WordPress sturen…',
  'Sent to WordPress as a draft': 'Als concept naar WordPress verstuurd',
  'Approved and published': 'Goedgekeurd en gepubliceerd',
  Slug: 'Slug',
  'Publish date (empty = now)': 'Publicatiedatum (leeg = nu)',
  'Meta title': 'Metatitel',
  'Meta description': 'Metabeschrijving',
  cluster: 'cluster',
  'Search stock photos': "Stockfoto's zoeken",
  'Generate alt text': 'Alt-tekst maken',
  'Create missing images': 'Ontbrekende afbeeldingen maken',
  'Creating images…': 'Afbeeldingen maken…',
  'No results': 'Geen resultaten',
  'Featured image set': 'Uitgelichte afbeelding ingesteld',
  'Featured image alt text': 'Alt-tekst van de uitgelichte afbeelding',
  'Learn from this': 'Leer hiervan',
  '{n} new rule(s) learned': '{n} nieuwe regel(s) geleerd',
  'Re-check': 'Opnieuw controleren',
  'Article text': 'Artikeltekst',
  Visual: 'Visueel',
  'Translate now': 'Nu vertalen',
  'Translating in the background…': 'Vertalen op de achtergrond…',
  'This site has no language versions: nothing was translated. Add them in the site settings.':
    'Deze site heeft geen taalversies: er is niets vertaald. Voeg ze toe in de site-instellingen.',
  'No translations yet. Add language versions in the site settings.':
    'Nog geen vertalingen. Voeg taalversies toe in de site-instellingen.',
  FAQ: 'FAQ',
  '+ Add': '+ Toevoegen',
  Question: 'Vraag',
  Answer: 'Antwoord',
  Bold: 'Vet',
  Italic: 'Cursief',
  'Heading 2': 'Kop 2',
  'Heading 3': 'Kop 3',
  Paragraph: 'Alinea',
  'Bulleted list': 'Lijst met opsommingstekens',
  'Numbered list': 'Genummerde lijst',
  'Add link': 'Link toevoegen',
  'Remove link': 'Link verwijderen',
  'Clear formatting': 'Opmaak wissen',
  Undo: 'Ongedaan maken',
  Redo: 'Opnieuw doen',
  'Link address (https://…)': 'Linkadres (https://…)',
  // end Integrations, content queue and articles
  // frame: skip link and menus of secondary actions
  'Skip to main content': 'Naar de hoofdinhoud',
  'More actions': 'Meer acties',
  // singular forms, example keywords and the file picker
  '{n} ad': '{n} advertentie',
  '{n} passage': '{n} passage',
  '{n} article': '{n} artikel',
  '{n} keyword': '{n} zoekwoord',
  '{n} cluster': '{n} cluster',
  '{n} brief': '{n} brief',
  '{n} topic': '{n} onderwerp',
  'From {min} to {max}': 'Van {min} tot {max}',
  '{field} must be a number from {min} to {max}': '{field} moet een getal van {min} tot {max} zijn',
  '{field} must be a whole number from {min} to {max}':
    '{field} moet een heel getal van {min} tot {max} zijn',
  '{field} must be a whole number of {min} or more':
    '{field} moet een heel getal van {min} of meer zijn',
  'Days ahead': 'Dagen vooruit',
  'Quality threshold': 'Kwaliteitsdrempel',
  'External references per article': 'Externe bronnen per artikel',
  'Automatic rewrites per article': 'Automatische herschrijvingen per artikel',
  'Stored {n} passage': '{n} passage opgeslagen',
  'crm software': 'crm-software',
  'customer service tools': 'klantenservice tools',
  'Choose file…': 'Kies een bestand…',
  'No file chosen': 'Geen bestand gekozen',
  'This screen could not be loaded.': 'Dit scherm kon niet worden geladen.',
  Reload: 'Opnieuw laden',

  // The core's texts and the codes it stores, as screens show them
  'The field {field} is required': 'Het veld {field} is verplicht',
  'An entry with the same {fields} already exists': 'Er bestaat al een item met dezelfde {fields}',
  'The field {field} refers to an entry that does not exist':
    'Het veld {field} verwijst naar een item dat niet bestaat',
  'One of the fields {fields} refers to an entry that does not exist':
    'Een van de velden {fields} verwijst naar een item dat niet bestaat',
  'This refers to an entry that does not exist': 'Dit verwijst naar een item dat niet bestaat',
  'Other entries still refer to this entry': 'Andere items verwijzen nog naar dit item',
  'This entry already exists': 'Dit item bestaat al',
  'The database refused this change': 'De database weigerde deze wijziging',
  'Quillory has not answered yet.': 'Quillory heeft nog niet geantwoord.',
  'Still busy with the previous one: press again once it has finished.':
    'Nog bezig met de vorige: druk opnieuw zodra die klaar is.',
  'Quillory could not be reached': 'Quillory is niet bereikbaar',
  'Quillory ran out of memory for this request. Close other programs or try something smaller.':
    "Quillory had niet genoeg geheugen voor dit verzoek. Sluit andere programma's of probeer iets kleiners.",
  'Request failed with status {status}': 'Het verzoek mislukte met status {status}',
  'invalid args `{key}` for command `{command}`: {reason}':
    'ongeldige invoer `{key}` voor opdracht `{command}`: {reason}',
  'Command {name} not found': 'Opdracht {name} niet gevonden',
  'Command {name} not allowed by ACL': 'Opdracht {name} is niet toegestaan',
  'Request to {host} failed: {reason}': 'Het verzoek aan {host} is mislukt: {reason}',
  'Refusing to fetch {url}: it leads to the local address {address}':
    '{url} wordt niet opgehaald: het leidt naar het lokale adres {address}',
  'Invalid URL: {url}': 'Ongeldige URL: {url}',
  'Unknown site: {site}': 'Onbekende site: {site}',
  '{name} must be at most 255 characters': '{name} mag hoogstens 255 tekens lang zijn',
  'every price look-up failed: {error}': 'elke prijsopvraging mislukte: {error}',
  'WordPress answered {status}: {reply}': 'WordPress antwoordde {status}: {reply}',
  'Pixabay HTTP {status}': 'Pixabay HTTP {status}',
  'Brief {n}: {error}': 'Brief {n}: {error}',
  '{step}: {error}': '{step}: {error}',
  'Amazon API rate limit exceeded. Please try again later.':
    'De limiet van de Amazon-API is bereikt. Probeer het later opnieuw.',
  'Bol.com API rate limit exceeded. Please try again later.':
    'De limiet van de Bol.com-API is bereikt. Probeer het later opnieuw.',
  'Add at least one brief.': 'Voeg minstens één brief toe.',
  'At most 50 briefs per import.': 'Hoogstens 50 briefs per import.',
  'No credentials configured for this provider.':
    'Er zijn geen inloggegevens ingesteld voor deze aanbieder.',
  'CJ Affiliate returned an answer that cannot be read':
    'CJ Affiliate gaf een antwoord dat niet te lezen is',
  'CJ Affiliate returned invalid JSON': 'CJ Affiliate gaf ongeldige JSON terug',
  'Enter a search term.': 'Vul een zoekterm in.',
  'Search term too long.': 'De zoekterm is te lang.',
  'Site not found.': 'Site niet gevonden.',
  'Site not found': 'Site niet gevonden',
  'site not found': 'site niet gevonden',
  'Client ID is required.': 'Het veld Client ID is verplicht.',
  'Client Secret is required.': 'Het veld Client Secret is verplicht.',
  'Credential ID (Creators API) is required.':
    'Het veld Credential ID (Creators API) is verplicht.',
  'Credential Secret is required.': 'Het veld Credential Secret is verplicht.',
  'Partner Tag is required.': 'Het veld Partner Tag is verplicht.',
  'Customer ID is required.': 'Het veld Customer ID is verplicht.',
  'Passphrase is required.': 'Het veld Passphrase is verplicht.',
  'Username is required.': 'Het veld Username is verplicht.',
  'Password is required.': 'Het veld Password is verplicht.',
  'Publisher ID is required.': 'Het veld Publisher ID is verplicht.',
  'API Key is required.': 'Het veld API Key is verplicht.',
  'Personal Access Token is required.': 'Het veld Personal Access Token is verplicht.',
  'Company ID (CID) is required.': 'Het veld Company ID (CID) is verplicht.',
  'Client ID (App ID) is required.': 'Het veld Client ID (App ID) is verplicht.',
  'Client Secret (Cert ID) is required.': 'Het veld Client Secret (Cert ID) is verplicht.',
  'SID is required.': 'Het veld SID is verplicht.',
  'API Token is required.': 'Het veld API Token is verplicht.',
  'Access Token is required.': 'Het veld Access Token is verplicht.',
  'Campaign ID is required.': 'Het veld Campaign ID is verplicht.',
  'Account SID is required.': 'Het veld Account SID is verplicht.',
  'Auth Token is required.': 'Het veld Auth Token is verplicht.',
  'empty XML': 'lege XML',
  'unbalanced XML': 'XML met ontbrekende of overtollige tags',
  'unterminated CDATA': 'onafgesloten CDATA',
  'unterminated tag': 'onafgesloten tag',
  'GA4 property id is required.': 'Het GA4-property-ID is verplicht.',
  'Google returned no access token.': 'Google gaf geen toegangstoken terug.',
  'Invalid service account JSON: client_email is missing.':
    'Ongeldige JSON van het serviceaccount: client_email ontbreekt.',
  'Invalid service account JSON: private_key is missing.':
    'Ongeldige JSON van het serviceaccount: private_key ontbreekt.',
  'The credentials file is not valid JSON.': 'Het bestand met inloggegevens is geen geldige JSON.',
  'The service account token_uri must be an https address.':
    'De token_uri van het serviceaccount moet een https-adres zijn.',
  'cluster not found': 'cluster niet gevonden',
  'Cluster not found': 'Cluster niet gevonden',
  'Add a Claude or OpenAI key for picture texts in Settings':
    'Voeg bij Instellingen een Claude- of OpenAI-sleutel toe voor de teksten bij afbeeldingen',
  'Add a Pixabay API key in Settings': 'Voeg bij Instellingen een Pixabay-API-sleutel toe',
  'Add an OpenAI or Pixabay key in Settings':
    'Voeg bij Instellingen een OpenAI- of Pixabay-sleutel toe',
  'Article not found': 'Artikel niet gevonden',
  'article not found': 'artikel niet gevonden',
  'Could not download that image': 'Die afbeelding kon niet worden gedownload',
  'The article changed meanwhile; try again':
    'Het artikel is intussen gewijzigd; probeer het opnieuw',
  'The model returned no alt text': 'Het model gaf geen alt-tekst terug',
  'Pixabay answered with invalid JSON': 'Pixabay antwoordde met ongeldige JSON',
  'That address did not give a JPEG, PNG, GIF or WebP image':
    'Dat adres gaf geen JPEG-, PNG-, GIF- of WebP-afbeelding',
  'Only briefs pending approval can be approved':
    'Alleen briefs die op goedkeuring wachten kunnen worden goedgekeurd',
  'Only briefs pending approval can be rejected':
    'Alleen briefs die op goedkeuring wachten kunnen worden afgewezen',
  'Resending is disabled in Settings': 'Opnieuw versturen staat uit bij Instellingen',
  'Analytics sync is not available yet': 'Analytics-synchronisatie is nog niet beschikbaar',
  'Publishing is not available yet': 'Publiceren is nog niet beschikbaar',
  'Cluster planning is not available yet': 'Clusterplanning is nog niet beschikbaar',
  'Invalid Base64': 'Ongeldige Base64',
  'PDF is larger than 10 MB': 'De PDF is groter dan 10 MB',
  'Enter an API key first': 'Vul eerst een API-sleutel in',
  'Document has no usable text': 'Het document bevat geen bruikbare tekst',
  'bad embeddings response': 'onbruikbaar antwoord van de embeddings-dienst',
  'Answer at least one question': 'Beantwoord minstens één vraag',
  'Fill in the domain': 'Vul het domein in',
  'Fill in the domain first': 'Vul eerst het domein in',
  'Could not read that website. Check the domain, or fill in the answers by hand.':
    'Die website kon niet worden gelezen. Controleer het domein, of vul de antwoorden zelf in.',
  'Give the variable a name': 'Geef de variabele een naam',
  'The answer was too short to replace the article':
    'Het antwoord was te kort om het artikel te vervangen',
  "The answer's content is not text": 'Het antwoord bevat geen tekst als inhoud',
  "The answer's content is empty": 'De inhoud van het antwoord is leeg',
  "The answer's title is not text": 'De titel in het antwoord is geen tekst',
  "The answer's title is empty": 'De titel in het antwoord is leeg',
  "The answer's excerpt is not text": 'De samenvatting in het antwoord is geen tekst',
  "The answer's excerpt is empty": 'De samenvatting in het antwoord is leeg',
  "The answer's slug is not text": 'De slug in het antwoord is geen tekst',
  "The answer's slug is empty": 'De slug in het antwoord is leeg',
  "The answer's meta title is not text": 'De metatitel in het antwoord is geen tekst',
  "The answer's meta description is not text": 'De metabeschrijving in het antwoord is geen tekst',
  "The answer's FAQ is not a list of questions and answers":
    'De FAQ in het antwoord is geen lijst van vragen en antwoorden',
  "The answer's FAQ is empty": 'De FAQ in het antwoord is leeg',
  'This step has no URL': 'Deze stap heeft geen URL',
  'This step has no prompt': 'Deze stap heeft geen prompt',
  'missing field `id`': 'veld `id` ontbreekt',
  'missing field `type`': 'veld `type` ontbreekt',
  'The model returned an empty or too short article':
    'Het model gaf een leeg of te kort artikel terug',
  "The model's answer was cut off (the token limit was reached)":
    'Het antwoord van het model werd afgebroken (de tokenlimiet was bereikt)',
  "The pipeline produced no article — it needs a 'Write the article' step":
    "De pipeline leverde geen artikel op — er is een stap 'Schrijf het artikel' nodig",
  'A category with that name exists': 'Er bestaat al een categorie met die naam',
  'Choose 3-50 articles': 'Kies 3 tot 50 artikelen',
  'Name is required': 'Naam is verplicht',
  'No pending briefs to optimise': 'Geen wachtende briefs om te optimaliseren',
  'Suggestion not found': 'Suggestie niet gevonden',
  'Topic not found': 'Onderwerp niet gevonden',
  'topic not found': 'onderwerp niet gevonden',
  'All generated articles were duplicates of existing keywords':
    'Alle gegenereerde artikelen waren dubbel met bestaande zoekwoorden',
  'No approved suggestions': 'Geen goedgekeurde suggesties',
  'The model returned no list of cluster articles':
    'Het model gaf geen lijst met clusterartikelen terug',
  'The model returned no suggestions': 'Het model gaf geen suggesties terug',
  'The model returned no pillar article': 'Het model gaf geen pijlerartikel terug',
  'Add at least one category first': 'Voeg eerst minstens één categorie toe',
  'The total article target is already reached': 'Het totale doel voor artikelen is al bereikt',
  'Text could not be converted': 'De tekst kon niet worden omgezet',
  'Text is too long': 'De tekst is te lang',
  'Out of memory': 'Onvoldoende geheugen',
  'The reply is not valid JSON': 'Het antwoord is geen geldige JSON',
  'No extractable text in this PDF (scanned?)': 'Deze PDF bevat geen leesbare tekst (gescand?)',
  'The PDF is protected by a password': 'De PDF is beveiligd met een wachtwoord',
  'The PDF is too large': 'De PDF is te groot',
  'The file is not a readable PDF': 'Het bestand is geen leesbare PDF',
  'Stored secret cannot be read': 'Het opgeslagen geheim kan niet worden gelezen',
  'The private key could not be read': 'De privésleutel kon niet worden gelezen',
  'The private key could not be read (expected an RSA private key in PEM form)':
    'De privésleutel kon niet worden gelezen (verwacht: een RSA-privésleutel in PEM-vorm)',
  'The private key is not an RSA key': 'De privésleutel is geen RSA-sleutel',
  'Add at least one product name': 'Voeg minstens één productnaam toe',
  'Category not found for this site': 'Categorie niet gevonden voor deze site',
  'Focus keyword is required (max 255 characters)': 'Focuszoekwoord is verplicht (max. 255 tekens)',
  'Title is required (max 500 characters)': 'Titel is verplicht (max. 500 tekens)',
  'its links were edited while their prices were looked up':
    'de links zijn bewerkt terwijl hun prijzen werden opgezocht',
  'site has no WordPress URL': 'de site heeft geen WordPress-URL',
  'the site has no API key': 'de site heeft geen API-sleutel',
  'Brief not found': 'Brief niet gevonden',
  'brief not found': 'brief niet gevonden',
  'Give the template a name': 'Geef het sjabloon een naam',
  'Template not found': 'Sjabloon niet gevonden',
  'Unknown integration': 'Onbekende integratie',
  'The request body template is empty': 'Het sjabloon voor de request-body is leeg',
  'The articles changed during the export': 'De artikelen zijn tijdens de export gewijzigd',
  'Target site URL is missing': 'De URL van de doelsite ontbreekt',
  'The model returned no translated content': 'Het model gaf geen vertaalde inhoud terug',
  'The article pipeline has no write step': 'De artikelpipeline heeft geen schrijfstap',
  'The model returned no usable instructions': 'Het model gaf geen bruikbare instructies terug',
  'There are no active lessons to distil yet': 'Er zijn nog geen actieve lessen om samen te vatten',
  'Version not found': 'Versie niet gevonden',
  'Write the rule as a short instruction': 'Schrijf de regel als een korte instructie',
  'no JSON object found': 'geen JSON-object gevonden',
  'rewrite returned no content': 'het herschrijven leverde geen inhoud op',
  'A seed keyword can be at most 100 characters':
    'Een startzoekwoord mag hoogstens 100 tekens lang zijn',
  'Enter 1 to 5 seed keywords': 'Vul 1 tot 5 startzoekwoorden in',
  'Language and country are required (max 5 characters)':
    'Taal en land zijn verplicht (max. 5 tekens)',
  'Session not found': 'Sessie niet gevonden',
  'session not found': 'sessie niet gevonden',
  'This session is still running': 'Deze sessie loopt nog',
  'Invalid clustering response from the AI model': 'Ongeldig clusterantwoord van het AI-model',
  'Cluster size must be between 2 and 100': 'De clustergrootte moet tussen 2 en 100 liggen',
  'Minimum cluster size is larger than the maximum':
    'De minimale clustergrootte is groter dan de maximale',
  'This cluster was already promoted': 'Deze cluster is al omgezet',
  'The update package is too large': 'Het updatepakket is te groot',
  'The update public key could not be read':
    'De publieke sleutel voor updates kon niet worden gelezen',
  'The update server restarted the download': 'De updateserver begon de download opnieuw',
  'The update server sent an invalid part of the package':
    'De updateserver stuurde een ongeldig deel van het pakket',
  'The update was signed with a different key': 'De update is met een andere sleutel ondertekend',
  "The update's signature uses an unknown algorithm":
    'De handtekening van de update gebruikt een onbekend algoritme',
  "The update's signature could not be read":
    'De handtekening van de update kon niet worden gelezen',
  "The update's signature is not valid": 'De handtekening van de update is ongeldig',
  "The update's signature does not name version {version} for {platform}":
    'De handtekening van de update noemt versie {version} voor {platform} niet',
  'No answer kept before a restart waits for this brief.':
    'Er wacht voor deze brief geen antwoord dat voor een herstart is bewaard.',
  'GA4 is not connected for this site.': 'GA4 is niet gekoppeld aan deze site.',
  'Updater does not have any endpoints set.': 'Er is geen adres ingesteld om updates te zoeken.',
  'update endpoint did not respond with a successful status code':
    'de updateserver antwoordde niet met een geslaagde status',
  'Missing id': 'Id ontbreekt',
  'This site has published articles and cannot be removed':
    'Deze site heeft gepubliceerde artikelen en kan niet worden verwijderd',
  seed: 'startwoord',
  autosuggest: 'autosuggestie',
  'serper related': 'Serper: gerelateerd',
  'serper paa': 'Serper: People Also Ask',
  'not configured': 'niet ingesteld',
  empty: 'leeg',
  ok: 'ok',
  'No images were missing; none were created.':
    'Er ontbraken geen afbeeldingen; er is niets aangemaakt.',
  'one article\u0004Approved': 'Goedgekeurd',
  'WordPress status\u0004Published': 'Gepubliceerd',
  // What an action the user has left did not do.
  'The {network} credentials for {site} were not saved':
    'De inloggegevens van {network} voor {site} zijn niet opgeslagen',
  'The {network} credentials for {site} were not removed':
    'De inloggegevens van {network} voor {site} zijn niet verwijderd',
  '{network} was not made the default network of {site}':
    '{network} is niet het standaardnetwerk van {site} geworden',
  'The briefs for {site} were not created': 'De briefings voor {site} zijn niet aangemaakt',
  'The analytics sync for {site} did not start':
    'De analytics-synchronisatie voor {site} is niet gestart',
  'Google Analytics for {site} was not disconnected':
    'Google Analytics voor {site} is niet ontkoppeld',
  'Google Analytics for {site} was not connected': 'Google Analytics voor {site} is niet gekoppeld',
  'The ROI settings for {site} were not saved':
    'De ROI-instellingen voor {site} zijn niet opgeslagen',
  'The featured image of "{title}" was not set':
    'De uitgelichte afbeelding van "{title}" is niet ingesteld',
  'The alt text of the featured image of "{title}" was not written':
    'De alt-tekst van de uitgelichte afbeelding van "{title}" is niet geschreven',
  'The missing images of "{title}" were not created':
    'De ontbrekende afbeeldingen van "{title}" zijn niet aangemaakt',
  'No rules were learned from "{title}"': 'Er zijn geen regels uit "{title}" geleerd',
  'The quality of "{title}" was not checked again':
    'De kwaliteit van "{title}" is niet opnieuw gecontroleerd',
  '"{title}" was not translated': '"{title}" is niet vertaald',
  'The template was not applied to the cluster "{name}"':
    'Het sjabloon is niet op het cluster "{name}" toegepast',
  'The plug-in was not saved': 'De plug-in is niet opgeslagen',
  'Automatic learning was not switched': 'Automatisch leren is niet omgezet',
  'No improvement was suggested for {site}': 'Er is geen verbetering voorgesteld voor {site}',
  'The suggestion for {site} was not decided': 'Over het voorstel voor {site} is niet beslist',
  'The pipeline change for {site} was not rolled back':
    'De pipelinewijziging voor {site} is niet teruggedraaid',
  'The rule for {site} was not added': 'De regel voor {site} is niet toegevoegd',
  'The rule "{rule}" was not changed': 'De regel "{rule}" is niet gewijzigd',
  '{kind} of {site}': '{kind} van {site}',
  'The documents for {place} were not all added':
    'De documenten voor {place} zijn niet allemaal toegevoegd',
  'The pasted text for {place} was not stored': 'De geplakte tekst voor {place} is niet opgeslagen',
  'The document "{name}" of {place} was not deleted':
    'Het document "{name}" van {place} is niet verwijderd',
  'The {kind} pipeline for {site}': 'De pipeline ({kind}) voor {site}',
  '{list} was not saved': '{list} is niet opgeslagen',
  '{list} was not reset': '{list} is niet teruggezet',
  'The prices were not checked': 'De prijzen zijn niet gecontroleerd',
  'The product page "{title}" was not created': 'De productpagina "{title}" is niet aangemaakt',
  'The briefs for {site} were not added': 'De briefings voor {site} zijn niet toegevoegd',
  'The template of the brief "{title}" was not changed':
    'Het sjabloon van de briefing "{title}" is niet gewijzigd',
  'The brief "{title}" was not saved': 'De briefing "{title}" is niet opgeslagen',
  'The briefs were not queued for writing again':
    'De briefings zijn niet opnieuw in de wachtrij gezet',
  'The keyword research for {seeds} was not started':
    'Het zoekwoordonderzoek voor {seeds} is niet gestart',
  'The keyword research for {seeds} was not deleted':
    'Het zoekwoordonderzoek voor {seeds} is niet verwijderd',
  'The cluster "{name}" was not made a topic': 'Van het cluster "{name}" is geen onderwerp gemaakt',
  'The settings were not saved': 'De instellingen zijn niet opgeslagen',
  'Some values of the save that failed were not put back':
    'Sommige waarden van de mislukte opslag zijn niet teruggezet',
  'You have typed other values there since.': 'Je hebt daar intussen andere waarden getypt.',
  'Its screen was closed before it was sent.':
    'Het scherm werd gesloten voordat het werd verstuurd.',
  'The site {site} was not saved': 'De site {site} is niet opgeslagen',
  'The template "{name}" was not deleted': 'Het sjabloon "{name}" is niet verwijderd',
  'The template "{name}" was not saved': 'Het sjabloon "{name}" is niet opgeslagen',
  'The change to the topic "{name}" was not made':
    'De wijziging van het onderwerp "{name}" is niet doorgevoerd',
  'The status of the suggestion "{title}" was not saved':
    'De status van het voorstel "{title}" is niet opgeslagen',
  'No topic ideas were generated for {site}':
    'Er zijn geen onderwerpideeën gegenereerd voor {site}',
  'The topic ideas for {site} were not discarded':
    'De onderwerpideeën voor {site} zijn niet weggegooid',
  'Could not read the service account private key: {error}':
    'De privésleutel van het serviceaccount kon niet worden gelezen: {error}',
  'The target site made the translation at {url} but named no id for it, so an update would make a second post there. It is not sent again. If that post is no longer there, use "Publish as new post" beside this language.':
    'De doelsite heeft de vertaling gemaakt op {url}, maar gaf er geen id voor, dus een update zou daar een tweede bericht maken. Ze wordt niet opnieuw verzonden. Staat dat bericht er niet meer, gebruik dan "Publiceren als nieuw bericht" naast deze taal.',
  'The last create sent to your API got no answer, so it may have made the post: check your site. Nothing was sent again. If no post was made, press "Publish as new post" in the article.':
    'De laatste aanmaakopdracht aan je API kreeg geen antwoord, dus misschien is het bericht gemaakt: controleer je site. Er is niets opnieuw verzonden. Is er geen bericht gemaakt, druk dan in het artikel op "Publiceren als nieuw bericht".',
  'The last create of this translation sent to your API got no answer, so it may have made the post: check the target site. Nothing was sent again. If no post was made, press "Publish as new post" beside this language.':
    'De laatste aanmaakopdracht van deze vertaling aan je API kreeg geen antwoord, dus misschien is het bericht gemaakt: controleer de doelsite. Er is niets opnieuw verzonden. Is er geen bericht gemaakt, druk dan op "Publiceren als nieuw bericht" naast deze taal.',
  'JWT signing failed: {error}': 'Het ondertekenen van de JWT is mislukt: {error}',
  'The request body template is not valid JSON: {error}':
    'Het sjabloon voor de body van het verzoek is geen geldige JSON: {error}',
  'The update to version {v} was not installed': 'De update naar versie {v} is niet geïnstalleerd',
  'Delete {title}': '{title} verwijderen',
  'Remove {title}': '{title} weghalen',
  Failures: 'Mislukt',
  'The article "{title}" was not saved': 'Het artikel "{title}" is niet opgeslagen',
  'Quality checked again: score {score}': 'Kwaliteit opnieuw gecontroleerd: score {score}',
  'The article "{title}" was not deleted': 'Het artikel "{title}" is niet verwijderd',
  'The category "{name}" was not added to {site}':
    'De categorie "{name}" is niet toegevoegd aan {site}',
  'The categories file was not imported into {site}':
    'Het categorieënbestand is niet geïmporteerd in {site}',
  'The category "{name}" was not deleted': 'De categorie "{name}" is niet verwijderd',
  '"{title}" was not sent for writing': '"{title}" is niet verstuurd om te schrijven',
  '"{title}" was not approved': '"{title}" is niet goedgekeurd',
  '"{title}" was not sent back for a rewrite': '"{title}" is niet teruggestuurd voor herschrijven',
  '"{title}" was not rejected': '"{title}" is niet afgewezen',
  '"{title}" was not queued again': '"{title}" is niet opnieuw in de wachtrij gezet',
  '"{title}" was not deleted': '"{title}" is niet verwijderd',
  'The keywords of {site} were not optimised':
    'De zoekwoorden van {site} zijn niet geoptimaliseerd',
  'The site {site} was not removed': 'De site {site} is niet verwijderd',
  'The topic idea "{idea}" was not saved': 'Het onderwerpidee "{idea}" is niet opgeslagen',
  'The cluster for the idea "{idea}" was not started':
    'Het cluster voor het idee "{idea}" is niet gestart',
  'The job for the topic "{topic}" did not start':
    'De taak voor het onderwerp "{topic}" is niet gestart',
};
