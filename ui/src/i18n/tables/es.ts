// Spanish interface texts, keyed by the English text the screens write.
export const es: Record<string, string> = {
  // Sidebar and screen titles
  Dashboard: 'Panel',
  Sites: 'Sitios',
  Categories: 'Categorías',
  Topics: 'Temas',
  Clusters: 'Clústeres',
  'Article templates': 'Plantillas de artículo',
  'Content queue': 'Cola de contenido',
  'Content agenda': 'Agenda de contenido',
  'Keyword research': 'Investigación de palabras clave',
  'Product pages': 'Páginas de producto',
  'Affiliate import': 'Importación de afiliados',
  Analytics: 'Analítica',
  Articles: 'Artículos',
  Pipeline: 'Pipeline',
  'Learned rules': 'Reglas aprendidas',
  Library: 'Biblioteca',
  Integrations: 'Integraciones',
  Settings: 'Ajustes',

  // Updates
  Updates: 'Actualizaciones',
  'Update available': 'Actualización disponible',
  'Version {v} is available.': 'La versión {v} está disponible.',
  Downloading: 'Descargando',
  'Installing…': 'Instalando…',
  'Update and restart': 'Actualizar y reiniciar',
  'Checking…': 'Comprobando…',
  'Quillory is up to date.': 'Quillory está actualizado.',
  'Updates are checked automatically.': 'Las actualizaciones se comprueban automáticamente.',
  'Could not check for updates right now.':
    'Ahora mismo no se pueden comprobar las actualizaciones.',
  'Check for updates': 'Buscar actualizaciones',

  // Dialogs and shared pieces
  Cancel: 'Cancelar',
  OK: 'Aceptar',
  Save: 'Guardar',
  Close: 'Cerrar',
  'You have unsaved changes. Leave without saving?':
    'Tienes cambios sin guardar. ¿Salir sin guardar?',
  Site: 'Sitio',
  'No sites yet': 'Aún no hay sitios',
  'All checks passed': 'Todos los controles superados',
  '{n} check below the threshold': '{n} control por debajo del umbral',
  '{n} checks below the threshold': '{n} controles por debajo del umbral',
  '{n} briefs': '{n} briefs',
  '{published}/{total} published · {n} to approve':
    '{published}/{total} publicados · {n} por aprobar',

  // Status words, as badges show them
  pending: 'pendiente',
  draft: 'borrador',
  writing: 'escribiendo',
  'quality check': 'control de calidad',
  rewriting: 'reescribiendo',
  generating: 'generando',
  suggesting: 'sugiriendo',
  expanding: 'ampliando',
  done: 'hecho',
  generated: 'generado',
  published: 'publicado',
  'pending approval': 'pendiente de aprobación',
  approved: 'aprobado',
  rejected: 'rechazado',
  failed: 'fallido',
  'suggestions ready': 'sugerencias listas',
  ready: 'listo',
  scheduled: 'programado',
  'wp draft': 'borrador en WordPress',

  // Short weekday names
  Sun: 'dom',
  Mon: 'lun',
  Tue: 'mar',
  Wed: 'mié',
  Thu: 'jue',
  Fri: 'vie',
  Sat: 'sáb',

  // Dashboard, settings, templates, library, pipeline and learned rules
  'Connected sites': 'Sitios conectados',
  Queued: 'En cola',
  Writing: 'En redacción',
  'Waiting for approval': 'Esperando aprobación',
  Approved: 'Aprobados',
  Published: 'Publicados',
  Failed: 'Fallidos',
  'Average quality': 'Calidad media',
  'Get started:': 'Para empezar:',
  '1) add your Claude or OpenAI key in': '1) añade tu clave de Claude u OpenAI en',
  '2) connect a WordPress site under': '2) conecta un sitio WordPress en',
  '3) add categories, then create topics or add keywords to the':
    '3) añade categorías y luego crea temas o añade palabras clave a la',
  'Last 7 days': 'Últimos 7 días',
  Briefs: 'Briefs',
  'Show as table': 'Mostrar como tabla',
  'Show as chart': 'Mostrar como gráfico',
  '{label} from {from} to {to}: {total} in total, at most {max} on {day}.':
    '{label} del {from} al {to}: {total} en total, como máximo {max} el {day}.',
  'No activity yet': 'Aún no hay actividad',
  'Per site': 'Por sitio',
  'Computer off?': '¿Ordenador apagado?',
  'Articles are written while this app is open. Write ahead ("days ahead" in Settings) and publish with a future date: WordPress then publishes them itself ({n} scheduled now).':
    'Los artículos se escriben mientras esta app está abierta. Escribe con antelación ("días de antelación" en Ajustes) y publica con una fecha futura: WordPress los publica por sí solo ({n} programados ahora).',
  Language: 'Idioma',
  'Text provider': 'Proveedor de texto',
  'This model writes the articles. You can fill in both and switch any time.':
    'Este modelo escribe los artículos. Puedes rellenar ambos y cambiar cuando quieras.',
  'Claude (Anthropic API)': 'Claude (API de Anthropic)',
  'ChatGPT (OpenAI)': 'ChatGPT (OpenAI)',
  'Claude (Anthropic)': 'Claude (Anthropic)',
  'Anthropic API key': 'Clave API de Anthropic',
  'Claude model': 'Modelo de Claude',
  'OpenAI API key (embeddings for the style library, text and images)':
    'Clave API de OpenAI (embeddings para la biblioteca de estilo, texto e imágenes)',
  'Keys are stored only on this computer. Anthropic has no embeddings API, so the vector library and images still use OpenAI.':
    'Las claves se guardan solo en este ordenador. Anthropic no tiene API de embeddings, así que la biblioteca vectorial y las imágenes siguen usando OpenAI.',
  'ChatGPT model': 'Modelo de ChatGPT',
  'Serper API key (optional, enables competitor analysis)':
    'Clave API de Serper (opcional, activa el análisis de la competencia)',
  'Pixabay API key (optional, free stock photos are tried before AI images)':
    'Clave API de Pixabay (opcional, se prueban fotos de archivo gratuitas antes que imágenes de IA)',
  Images: 'Imágenes',
  'Claude cannot create pictures. ChatGPT (OpenAI) creates them, and Claude or ChatGPT writes the descriptions and alt texts. A field you leave empty uses your main key from above.':
    'Claude no puede crear imágenes. ChatGPT (OpenAI) las crea, y Claude o ChatGPT escribe las descripciones y los textos alternativos. Un campo que dejes vacío usa tu clave principal de arriba.',
  'ChatGPT / OpenAI key — creates the pictures': 'Clave de ChatGPT / OpenAI — crea las imágenes',
  'Claude key — writes picture descriptions and alt texts':
    'Clave de Claude — escribe descripciones y textos alternativos de las imágenes',
  'Claude model for picture texts': 'Modelo de Claude para textos de imágenes',
  'ChatGPT model for picture texts': 'Modelo de ChatGPT para textos de imágenes',
  'Picture texts are written by': 'Los textos de las imágenes los escribe',
  'Your main text model': 'Tu modelo de texto principal',
  Claude: 'Claude',
  ChatGPT: 'ChatGPT',
  'Image model': 'Modelo de imagen',
  Quality: 'Calidad',
  Size: 'Tamaño',
  low: 'baja',
  medium: 'media',
  high: 'alta',
  landscape: 'horizontal',
  square: 'cuadrada',
  portrait: 'vertical',
  'Which steps run (research, reviews, images, …) is set under Pipeline.':
    'Qué pasos se ejecutan (investigación, revisiones, imágenes, …) se ajusta en Pipeline.',
  'Quality threshold (0-100)': 'Umbral de calidad (0-100)',
  'External references per article (0-2)': 'Referencias externas por artículo (0-2)',
  'Allow resending/regenerating briefs': 'Permitir reenviar/regenerar briefs',
  'Automatically retry failed briefs (up to 3 times)':
    'Reintentar automáticamente los briefs fallidos (hasta 3 veces)',
  'Automatically write queued articles while the app is open':
    'Escribir automáticamente los artículos en cola mientras la app está abierta',
  'Write articles this many days ahead of their publish date':
    'Escribir los artículos estos días antes de su fecha de publicación',
  'How much should the AI decide?': '¿Cuánto debe decidir la IA?',
  'First draft': 'Primer borrador',
  'Every article stops for your review. Nothing is approved or published automatically — use it as a writing assistant.':
    'Cada artículo se detiene para que lo revises. Nada se aprueba ni se publica automáticamente: úsalo como asistente de redacción.',
  'Smart (default)': 'Inteligente (predeterminado)',
  'Articles that pass the quality checks are approved; the rest wait for you. Publishing follows the switch below.':
    'Los artículos que superan los controles de calidad se aprueban; el resto te espera. La publicación sigue el interruptor de abajo.',
  Autopilot: 'Piloto automático',
  'The AI approves, rewrites weak articles by itself and publishes. You only look when you want to.':
    'La IA aprueba, reescribe por sí sola los artículos flojos y publica. Tú solo miras cuando quieres.',
  'Automatic rewrites per article (0-3)': 'Reescrituras automáticas por artículo (0-3)',
  'If it is still below the threshold': 'Si sigue por debajo del umbral',
  'Hold it for my review': 'Guárdalo para mi revisión',
  'Publish it anyway': 'Publícalo de todos modos',
  'You can choose a different mode per site (Sites → Edit → Schedule & strategy). You can always edit an article by hand before it goes out.':
    'Puedes elegir otro modo por sitio (Sitios → Editar → Calendario y estrategia). Siempre puedes editar un artículo a mano antes de que salga.',
  'Status in WordPress when publishing': 'Estado en WordPress al publicar',
  'Draft (finish it in WordPress)': 'Borrador (termínalo en WordPress)',
  'Pending review': 'Pendiente de revisión',
  'When are articles written?': '¿Cuándo se escriben los artículos?',
  'Ahead of time (everything planned within the "days ahead" above)':
    'Con antelación (todo lo planificado dentro de los "días de antelación" de arriba)',
  'only what is due today, max 5 per site per day, spread 07:00-21:00':
    'solo lo que toca hoy, máx. 5 por sitio al día, repartidos entre 07:00 y 21:00',
  "Translate published articles into the site's language versions":
    'Traducir los artículos publicados a las versiones de idioma del sitio',
  'Automatically send finished articles to the site (future dates are scheduled in WordPress)':
    'Enviar automáticamente los artículos terminados al sitio (las fechas futuras se programan en WordPress)',
  Saved: 'Guardado',
  "The best choices from your key's models.": 'Las mejores opciones entre los modelos de tu clave.',
  'showing the standard list.': 'se muestra la lista estándar.',
  'Standard list. Enter your key and press Refresh to see the models your key can use.':
    'Lista estándar. Introduce tu clave y pulsa Actualizar para ver los modelos que puede usar tu clave.',
  'Recommended for article writing': 'Recomendados para escribir artículos',
  'More models': 'Más modelos',
  'Other…': 'Otro…',
  'Choose from list': 'Elegir de la lista',
  'Loading…': 'Cargando…',
  'The stored data could not be loaded: {error}':
    'No se pudieron cargar los datos guardados: {error}',
  'The stored data has not arrived yet.': 'Los datos guardados aún no han llegado.',
  'Refresh list': 'Actualizar lista',
  'Show all {total} models your key returns': 'Mostrar los {total} modelos que devuelve tu clave',
  'best balance': 'mejor equilibrio',
  'highest quality': 'máxima calidad',
  newest: 'más reciente',
  'fastest, cheapest': 'más rápido, más barato',
  'best quality': 'mejor calidad',
  cheaper: 'más barato',
  'full quality': 'calidad completa',
  '+ New template': '+ Nueva plantilla',
  'A template tells the writer how a type of article is built: a review, a how-to, a recipe, or any type you invent. Connect a template to a whole cluster (under Topics), to single articles (in the content queue), or let it be chosen automatically by search intent.':
    'Una plantilla le dice al redactor cómo se construye un tipo de artículo: una reseña, una guía, una receta o cualquier tipo que inventes. Conecta una plantilla a todo un clúster (en Temas), a artículos sueltos (en la cola de contenido) o deja que se elija automáticamente por intención de búsqueda.',
  'No templates yet.': 'Aún no hay plantillas.',
  'All sites': 'Todos los sitios',
  '~{n} words': '~{n} palabras',
  'auto: {intent}': 'auto: {intent}',
  'used {n}×': 'usada {n}×',
  Edit: 'Editar',
  Delete: 'Eliminar',
  'Delete this template? Articles using it fall back to automatic.':
    '¿Eliminar esta plantilla? Los artículos que la usan vuelven a la elección automática.',
  'New template': 'Nueva plantilla',
  Name: 'Nombre',
  'e.g. Recipe, Review, How-to': 'p. ej. Receta, Reseña, Guía',
  'Available for': 'Disponible para',
  Description: 'Descripción',
  'How must the article be written?': '¿Cómo debe escribirse el artículo?',
  'Describe the structure: sections in order, lists, tables, what each part must contain, what to avoid. The writer follows this strictly.':
    'Describe la estructura: secciones en orden, listas, tablas, qué debe contener cada parte y qué evitar. El redactor lo sigue al pie de la letra.',
  'Target length (words)': 'Longitud objetivo (palabras)',
  'Use automatically for search intent': 'Usar automáticamente para la intención de búsqueda',
  'Used when an article has no template of its own and its topic has no default.':
    'Se usa cuando un artículo no tiene plantilla propia y su tema no tiene una predeterminada.',
  'Extra fields to fill in per article (optional)':
    'Campos extra para rellenar por artículo (opcional)',
  'For example servings and cooking time for a recipe, or a rating for a review. The values are given to the writer as facts.':
    'Por ejemplo, raciones y tiempo de cocción para una receta, o una puntuación para una reseña. Los valores se dan al redactor como hechos.',
  'Field name, e.g. Servings': 'Nombre del campo, p. ej. Raciones',
  Remove: 'Quitar',
  '+ Add field': '+ Añadir campo',
  informational: 'informativa',
  commercial: 'comercial',
  'commercial hard': 'muy comercial',
  comparison: 'comparativa',
  Knowledge: 'Conocimiento',
  'Style & tone': 'Estilo y tono',
  'All sites (shared)': 'Todos los sitios (compartido)',
  'Add your own knowledge: manuals, price lists, research, product sheets, your methods. The text is cut into passages and stored as vectors. For every article the AI looks up the passages that fit the topic and uses them as facts.':
    'Añade tu propio conocimiento: manuales, listas de precios, estudios, fichas de producto, tus métodos. El texto se corta en pasajes y se guarda como vectores. Para cada artículo, la IA busca los pasajes que encajan con el tema y los usa como hechos.',
  'Add examples of your tone of voice or brand rules. For every article the most relevant passages are given to the writer as a style reference.':
    'Añade ejemplos de tu tono de voz o de las reglas de tu marca. Para cada artículo, el redactor recibe los pasajes más relevantes como referencia de estilo.',
  'Showing documents for {site} plus the ones shared by all sites.':
    'Se muestran los documentos de {site} y los compartidos por todos los sitios.',
  'Documents added here are shared by all sites.':
    'Los documentos que añadas aquí los comparten todos los sitios.',
  'Working…': 'Trabajando…',
  'Choose PDF, text or Markdown files': 'Elige archivos PDF, de texto o Markdown',
  'They will be added to {site}': 'Se añadirán a {site}',
  'They will be shared by all sites': 'Los compartirán todos los sitios',
  'Reading {name} and embedding it… this can take a while':
    'Leyendo {name} e incrustándolo… puede tardar un poco',
  '{n} document(s) added': '{n} documento(s) añadido(s)',
  '…or paste text': '…o pega texto',
  Text: 'Texto',
  'Add to library': 'Añadir a la biblioteca',
  'Embedding… this takes a few seconds': 'Incrustando… tarda unos segundos',
  Untitled: 'Sin título',
  'Stored {n} passages': '{n} pasajes guardados',
  'No documents yet.': 'Aún no hay documentos.',
  '{n} passages': '{n} pasajes',
  'Test what the AI would find': 'Prueba lo que encontraría la IA',
  'Type an article topic or keyword': 'Escribe un tema de artículo o una palabra clave',
  Search: 'Buscar',
  'Nothing relevant found for this topic.': 'No se encontró nada relevante para este tema.',
  'match {score}': 'coincidencia {score}',
  Article: 'Artículo',
  Product: 'Producto',
  Rewrite: 'Reescribir',
  'All sites (default)': 'Todos los sitios (predeterminado)',
  'Only {name}': 'Solo {name}',
  Reset: 'Restablecer',
  'Save changes': 'Guardar cambios',
  'This is how an article is made, step by step. Switch steps on or off, change the order, give a step extra instructions, or add your own AI step or web request.':
    'Así se crea un artículo, paso a paso. Activa o desactiva pasos, cambia el orden, da instrucciones extra a un paso o añade tu propio paso de IA o petición web.',
  'This site has its own pipeline.': 'Este sitio tiene su propio pipeline.',
  'You customised the default pipeline.': 'Has personalizado el pipeline predeterminado.',
  'You are using the built-in pipeline.': 'Estás usando el pipeline integrado.',
  Research: 'Investigación',
  Review: 'Revisión',
  Cleanup: 'Limpieza',
  Media: 'Multimedia',
  Custom: 'Personalizado',
  '{n} AI call': '{n} llamada a la IA',
  'no AI call': 'sin llamada a la IA',
  Required: 'Obligatorio',
  'Required: this step writes the article': 'Obligatorio: este paso escribe el artículo',
  'This step has no settings.': 'Este paso no tiene ajustes.',
  default: 'predeterminado',
  Yes: 'Sí',
  'Show the default prompt': 'Mostrar el prompt predeterminado',
  'Default prompt — {title}': 'Prompt predeterminado — {title}',
  'No steps. Add a "Write the article" step to start.':
    'No hay pasos. Añade un paso "Escribir el artículo" para empezar.',
  'Add step': 'Añadir paso',
  '≈ {n} AI call per article': '≈ {n} llamada a la IA por artículo',
  '≈ {n} AI calls per article': '≈ {n} llamadas a la IA por artículo',
  'Add a step': 'Añadir un paso',
  'Saved. New articles use this pipeline.': 'Guardado. Los artículos nuevos usan este pipeline.',
  'Go back to the default pipeline?': '¿Volver al pipeline predeterminado?',
  'Back to default': 'Vuelta al predeterminado',
  'Move up': 'Subir',
  'Move down': 'Bajar',
  Options: 'Opciones',
  'Suggestion ready': 'Sugerencia lista',
  'Applied to the pipeline': 'Aplicado al pipeline',
  'Rolled back': 'Revertido',
  'Rule added': 'Regla añadida',
  'Quality, last 30 articles': 'Calidad, últimos 30 artículos',
  'Active rules': 'Reglas activas',
  'Waiting for confirmation': 'Esperando confirmación',
  'Learn automatically': 'Aprender automáticamente',
  '1 extra AI call per article below the threshold':
    '1 llamada extra a la IA por artículo por debajo del umbral',
  'Quality per week': 'Calidad por semana',
  '{n} articles': '{n} artículos',
  'No articles yet': 'Aún no hay artículos',
  'Improve the writing prompt': 'Mejorar el prompt de redacción',
  'Thinking…': 'Pensando…',
  'Suggest an improvement': 'Sugerir una mejora',
  'Combines the active rules into better instructions for the "Write the article" step. Nothing changes until you apply it, and you can always roll back.':
    'Combina las reglas activas en mejores instrucciones para el paso "Escribir el artículo". No cambia nada hasta que lo apliques, y siempre puedes revertirlo.',
  Now: 'Ahora',
  '(empty)': '(vacío)',
  Proposed: 'Propuesta',
  Apply: 'Aplicar',
  Dismiss: 'Descartar',
  Versions: 'Versiones',
  'rolled back': 'revertida',
  'Roll back': 'Revertir',
  'Average quality before the first change:': 'Calidad media antes del primer cambio:',
  ', after:': ', después:',
  '(not a controlled test — other things changed too).':
    '(no es una prueba controlada: también cambiaron otras cosas).',
  'Add your own rule': 'Añade tu propia regla',
  'Add your own rule, e.g. "Open every article with a concrete example, never with a definition."':
    'Añade tu propia regla, p. ej. "Abre cada artículo con un ejemplo concreto, nunca con una definición."',
  Add: 'Añadir',
  'No rules yet. They appear after an article scores below the quality threshold or you reject one with feedback.':
    'Aún no hay reglas. Aparecen cuando un artículo puntúa por debajo del umbral de calidad o rechazas uno con comentarios.',
  'confirmed {n}×': 'confirmada {n}×',
  avg: 'media',
  'vs baseline': 'frente a la base',
  Activate: 'Activar',
  'Turn off': 'Desactivar',
  'Turn on': 'Reactivar',
  active: 'activa',
  candidate: 'candidata',
  quality: 'calidad',
  feedback: 'comentarios',
  manual: 'manual',
  'ai detection': 'detección de IA',
  'seo score': 'puntuación SEO',
  'eeat compliance': 'E-E-A-T',
  readability: 'legibilidad',
  'content completeness': 'contenido completo',
  'tone of voice': 'tono de voz',
  'information density': 'densidad de información',
  other: 'otro',
  'A last pass for natural human style. Uses Claude when a Claude key is set.':
    'Una última pasada para un estilo natural y humano. Usa Claude si hay una clave de Claude.',
  'AI provider (empty = your default)': 'Proveedor de IA (vacío = el tuyo por defecto)',
  'Add internal link context': 'Añadir contexto de enlaces internos',
  "Added to the step's prompt. Leave empty for the default behaviour.":
    'Se añade al prompt del paso. Déjalo vacío para el comportamiento por defecto.',
  'An SEO editor scores the draft and lists what to fix.':
    'Un editor SEO puntúa el borrador y enumera lo que hay que corregir.',
  'Appends any missing [PRODUCT_BLOCK] shortcode.':
    'Añade los shortcodes [PRODUCT_BLOCK] que falten.',
  'Apply learned rules (auto-optimizer)': 'Aplicar reglas aprendidas (autooptimizador)',
  'Body (JSON template)': 'Cuerpo (plantilla JSON)',
  'Call a web address (webhook / API)': 'Llamar a una dirección web (webhook / API)',
  'Check external links': 'Comprobar enlaces externos',
  'Checks experience, expertise, authority and trust.':
    'Comprueba experiencia, pericia, autoridad y confianza.',
  'Clean the HTML': 'Limpiar el HTML',
  'Competitor analysis': 'Análisis de la competencia',
  'Create images': 'Crear imágenes',
  'Creativity (0-1)': 'Creatividad (0-1)',
  'E-E-A-T review': 'Revisión E-E-A-T',
  'Extra instructions for this step': 'Instrucciones extra para este paso',
  'Featured and in-article images (Pixabay first, then OpenAI).':
    'Imagen destacada e imágenes dentro del artículo (primero Pixabay, luego OpenAI).',
  'Final polish': 'Pulido final',
  'Finds real facts and sources via Serper so the writer does not invent statistics.':
    'Busca hechos y fuentes reales con Serper para que el redactor no invente estadísticas.',
  GET: 'GET',
  "Headers (one 'Name: value' per line)": "Cabeceras (una 'Nombre: valor' por línea)",
  'If this step fails': 'Si este paso falla',
  'Keeps working links (rel="nofollow noopener") and removes broken ones.':
    'Conserva los enlaces que funcionan (rel="nofollow noopener") y quita los rotos.',
  'Merge a JSON response into the article': 'Fusionar una respuesta JSON en el artículo',
  Method: 'Método',
  'Model (empty = default)': 'Modelo (vacío = predeterminado)',
  POST: 'POST',
  PUT: 'PUT',
  'Product blocks check': 'Comprobación de bloques de producto',
  Prompt: 'Prompt',
  'Reads the top-3 Google results and tells the writer what to beat. Needs a Serper key.':
    'Lee los 3 primeros resultados de Google y le dice al redactor qué superar. Necesita una clave de Serper.',
  'Removes html/body wrappers the model sometimes adds.':
    'Quita los envoltorios html/body que a veces añade el modelo.',
  'Replace the system prompt (advanced)': 'Sustituir el prompt del sistema (avanzado)',
  'Research facts and sources': 'Investigar hechos y fuentes',
  'Research the products': 'Investigar los productos',
  'Resolve source references': 'Resolver las referencias a fuentes',
  'Rewrite based on the reviews': 'Reescribir según las revisiones',
  'Rewrite with feedback': 'Reescribir con comentarios',
  'Rewrites a rejected article using the feedback.':
    'Reescribe un artículo rechazado usando los comentarios.',
  'Rewrites the draft addressing exactly the problems the reviewers found.':
    'Reescribe el borrador corrigiendo exactamente los problemas que encontraron los revisores.',
  'SEO review': 'Revisión SEO',
  'Send or fetch data from any service, like an n8n HTTP node. Templates work in every field.':
    'Envía u obtén datos de cualquier servicio, como un nodo HTTP de n8n. Las plantillas funcionan en todos los campos.',
  'Specs, pros, cons per product from review sites (product articles).':
    'Especificaciones, pros y contras de cada producto sacados de webs de reseñas (artículos de producto).',
  'Store the response in variable': 'Guardar la respuesta en la variable',
  'System prompt': 'Prompt del sistema',
  'Turns source placeholders into real, checked links.':
    'Convierte los marcadores de fuentes en enlaces reales y comprobados.',
  URL: 'URL',
  'Use the knowledge library': 'Usar la biblioteca de conocimiento',
  'Use the style library': 'Usar la biblioteca de estilo',
  "Variable name (for 'variable')": "Nombre de la variable (para 'variable')",
  'What to do with the answer': 'Qué hacer con la respuesta',
  'Write the article': 'Escribir el artículo',
  'Write your own prompt. Use {{content}}, {{title}}, {{focus_keyword}}, {{research}}, {{language}} and results of earlier steps as {{your_variable}}.':
    'Escribe tu propio prompt. Usa {{content}}, {{title}}, {{focus_keyword}}, {{research}}, {{language}} y los resultados de pasos anteriores como {{your_variable}}.',
  'Writes the first version with your tone of voice, style library and internal links.':
    'Escribe la primera versión con tu tono de voz, tu biblioteca de estilo y los enlaces internos.',
  'Your own AI step': 'Tu propio paso de IA',
  anthropic: 'anthropic',
  content: 'content',
  'content = replaces the article HTML · json = merges title/content/excerpt/meta fields · variable = stores it for later steps':
    'content = sustituye el HTML del artículo · json = fusiona los campos title/content/excerpt/meta · variable = lo guarda para pasos posteriores',
  continue: 'continuar',
  'continue = keep the previous version and go on':
    'continuar = conservar la versión anterior y seguir',
  'e.g. Improve the intro of this article: {{content}}':
    'p. ej. Mejora la introducción de este artículo: {{content}}',
  'e.g. {"title": "{{title}}", "html": "{{content}}"}':
    'p. ej. {"title": "{{title}}", "html": "{{content}}"}',
  json: 'json',
  openai: 'openai',
  stop: 'detener',
  variable: 'variable',
  'Final polish (Claude)': 'Pulido final (Claude)',
  'Make sure every product block is present':
    'Asegúrate de que están todos los bloques de producto',
  'Rewrite with the feedback': 'Reescribir con los comentarios',
  practical: 'práctica',
  checklist: 'lista de comprobación',

  // Content planning and keyword research
  'Automatic (by search intent)': 'Automática (por intención de búsqueda)',
  'Nothing scheduled.': 'Nada programado.',
  estimate: 'estimación',
  'Import CSV (header: site, name, description):':
    'Importar CSV (cabecera: sitio, nombre, descripción):',
  'No categories yet. Topic ideas need at least one.':
    'Aún no hay categorías. Las ideas de temas necesitan al menos una.',
  '{n} topics': '{n} temas',
  'Search…': 'Buscar…',
  'No clusters yet. Generate one from a topic.': 'Aún no hay clústeres. Genera uno desde un tema.',
  '{n} published': '{n} publicados',
  Open: 'Abrir',
  '✓ Applied to {n} articles': '✓ Aplicada a {n} artículos',
  'Article template for the unwritten articles': 'Plantilla para los artículos aún sin escribir',
  'Generating topic plan…': 'Generando el plan del tema…',
  'Filled in. Review and save.': 'Rellenado. Revísalo y guárdalo.',
  'Replace the description, keywords, cluster ideas and sizes in the form with the generated plan?':
    '¿Sustituir la descripción, las palabras clave, las ideas para el clúster y los tamaños del formulario por el plan generado?',
  'How many extra articles (3-50)?': '¿Cuántos artículos más (3-50)?',
  'Expanding cluster': 'Ampliando el clúster',
  'Delete topic?': '¿Eliminar el tema?',
  'New topic': 'Nuevo tema',
  Autofill: 'Rellenar automáticamente',
  'Keywords (one per line, max 20)': 'Palabras clave (una por línea, máx. 20)',
  'Cluster ideas (one per line, max 50)': 'Ideas para el clúster (una por línea, máx. 50)',
  'Strategic intent': 'Intención estratégica',
  'traffic (70/20/10)': 'tráfico (70/20/10)',
  'money (40/35/15/10)': 'ingresos (40/35/15/10)',
  traffic: 'tráfico',
  money: 'ingresos',
  Category: 'Categoría',
  'Article template for this cluster': 'Plantilla de artículo para este clúster',
  'All articles of this cluster are written in this format. Articles that are not written yet follow along when you change it.':
    'Todos los artículos de este clúster se escriben con este formato. Los que aún no están escritos lo siguen si lo cambias.',
  'Cluster size min (optional)': 'Tamaño mínimo del clúster (opcional)',
  'Cluster size max (optional)': 'Tamaño máximo del clúster (opcional)',
  'Writing instructions (override everything in every article)':
    'Instrucciones de redacción (mandan sobre todo en cada artículo)',
  'Stuck? Start this step again.': '¿Atascado? Vuelve a iniciar este paso.',
  'Started again': 'Iniciado de nuevo',
  Retry: 'Reintentar',
  'Generating suggestions': 'Generando sugerencias',
  'Suggest articles first': 'Sugerir artículos primero',
  'Generating cluster plan': 'Generando el plan del clúster',
  'Generate cluster plan': 'Generar plan del clúster',
  'Expand cluster': 'Ampliar clúster',
  'Optimising keywords in the background': 'Optimizando las palabras clave en segundo plano',
  'Optimise keywords': 'Optimizar palabras clave',
  'Suggested articles': 'Artículos sugeridos',
  'Generating plan from approved suggestions': 'Generando el plan con las sugerencias aprobadas',
  'Generate from approved': 'Generar con las aprobadas',
  'Suggest topics': 'Sugerir temas',
  '+ New topic': '+ Nuevo tema',
  'Topic ideas': 'Ideas de temas',
  'generating…': 'generando…',
  'failed:': 'error:',
  'Discard all': 'Descartar todo',
  'Cluster generation started': 'Generación del clúster iniciada',
  'Create cluster': 'Crear clúster',
  'No topics yet.': 'Aún no hay temas.',
  'no category': 'sin categoría',
  'Search seed keywords…': 'Buscar palabras semilla…',
  '+ New research': '+ Nueva investigación',
  'No keyword research yet. Start one with a few seed keywords.':
    'Aún no hay investigaciones. Empieza una con algunas palabras semilla.',
  '{n} keywords': '{n} palabras clave',
  '{n} clusters': '{n} clústeres',
  'New keyword research': 'Nueva investigación de palabras clave',
  '← Back': '← Volver',
  'Seed keywords ({n}/5)': 'Palabras semilla ({n}/5)',
  'One per line, at most 5.': 'Una por línea, como máximo 5.',
  'Country (Google gl)': 'País (Google gl)',
  'Autosuggest depth (1-3)': 'Profundidad de Autosuggest (1-3)',
  'Max keywords (10-300)': 'Máx. palabras clave (10-300)',
  'Max SERP analyses (10-150)': 'Máx. análisis de SERP (10-150)',
  'Uses 1 Serper credit each': 'Cada uno usa 1 crédito de Serper',
  'Google Autosuggest discovery: always.': 'Descubrimiento con Google Autosuggest: siempre.',
  'Serper key: related searches, People Also Ask and SERP analysis':
    'Clave de Serper: búsquedas relacionadas, People Also Ask y análisis de SERP',
  '(add a Serper key in Settings or on the site)':
    '(añade una clave de Serper en Ajustes o en el sitio)',
  'AI key: SERP scoring and clustering into topics':
    'Clave de IA: puntuación de SERP y agrupación en temas',
  '(add a key in Settings)': '(añade una clave en Ajustes)',
  'Without both keys keywords are scored with neutral weakness/intent (50/50).':
    'Sin ambas claves, las palabras clave se puntúan con debilidad/intención neutras (50/50).',
  'Starting…': 'Iniciando…',
  'Start research': 'Iniciar investigación',
  'Yes, delete': 'Sí, eliminar',
  'Error:': 'Error:',
  'Research is running ({status}). {n} keywords found so far. Results update automatically.':
    'La investigación está en marcha ({status}). {n} palabras clave encontradas hasta ahora. Los resultados se actualizan solos.',
  'Total keywords': 'Total de palabras clave',
  'Avg score': 'Puntuación media',
  'Score distribution': 'Distribución de puntuaciones',
  '70+ excellent': '70+ excelente',
  '50-69 good': '50-69 buena',
  '30-49 average': '30-49 media',
  'No category': 'Sin categoría',
  min: 'mín',
  max: 'máx',
  Confirm: 'Confirmar',
  'Show all': 'Mostrar todo',
  View: 'Ver',
  'Topic:': 'Tema:',
  promoted: 'promocionado',
  'Promote to topic': 'Convertir en tema',
  'Topic created, cluster generation started (see Topics)':
    'Tema creado, generación del clúster iniciada (ver Temas)',
  'Search keywords…': 'Buscar palabras clave…',
  'All intents': 'Todas las intenciones',
  'All clusters': 'Todos los clústeres',
  'Any score': 'Cualquier puntuación',
  '50+ good': '50+ buena',
  '30+ average': '30+ media',
  'Keywords will appear here…': 'Las palabras clave aparecerán aquí…',
  'No keywords match.': 'Ninguna palabra clave coincide.',
  Keyword: 'Palabra clave',
  Weakness: 'Debilidad',
  Volume: 'Volumen',
  CPC: 'CPC',
  Score: 'Puntuación',
  Cluster: 'Clúster',
  'depth {n}': 'profundidad {n}',
  '{n} ads': '{n} anuncios',
  '← Prev': '← Anterior',
  'Page {page} / {pages}': 'Página {page} / {pages}',
  'Next →': 'Siguiente →',
  discovering: 'descubriendo',
  analyzing: 'analizando',
  scoring: 'puntuando',
  clustering: 'agrupando',
  completed: 'completada',
  pillar: 'pilar',
  supporting: 'de apoyo',
  transactional: 'transaccional',
  navigational: 'de navegación',
  Intent: 'Intención',

  // Analytics
  Overview: 'Resumen',
  'Cluster ROI': 'ROI por clúster',
  'Add a site first.': 'Añade primero un sitio.',
  'Disconnect Google Analytics for this site? Stored metrics are kept.':
    '¿Desconectar Google Analytics de este sitio? Las métricas guardadas se conservan.',
  Disconnected: 'Desconectado',
  'Google Analytics 4 connected': 'Google Analytics 4 conectado',
  'Service account:': 'Cuenta de servicio:',
  '· Property': '· Propiedad',
  '· Search Console': '· Search Console',
  '· Search Console: auto from domain': '· Search Console: automático desde el dominio',
  'Last sync:': 'Última sincronización:',
  never: 'nunca',
  '{ga4} GA4 rows, {sc} SC rows ({status}), {matched} matched to articles':
    '{ga4} filas de GA4, {sc} filas de SC ({status}), {matched} asociadas a artículos',
  'Test finished': 'Prueba terminada',
  'Testing…': 'Probando…',
  'Test connection': 'Probar conexión',
  'Sync started (last 7 days)': 'Sincronización iniciada (últimos 7 días)',
  'Syncing…': 'Sincronizando…',
  'Sync now': 'Sincronizar ahora',
  Disconnect: 'Desconectar',
  'GA4:': 'GA4:',
  'Search Console:': 'Search Console:',
  'Search Console properties this account can access:':
    'Propiedades de Search Console a las que accede esta cuenta:',
  none: 'ninguna',
  'Connect Google Analytics 4': 'Conectar Google Analytics 4',
  'Create a service account in Google Cloud, add its email as a viewer in GA4 (and as a user in Search Console), then paste or upload its JSON key.':
    'Crea una cuenta de servicio en Google Cloud, añade su correo como lector en GA4 (y como usuario en Search Console) y luego pega o sube su clave JSON.',
  'Service account JSON': 'JSON de la cuenta de servicio',
  'GA4 property id': 'ID de propiedad de GA4',
  'Numeric id from GA4 admin, e.g. 123456789':
    'ID numérico de la administración de GA4, p. ej. 123456789',
  'Search Console URL (optional)': 'URL de Search Console (opcional)',
  'sc-domain:example.com for a domain property, or https://www.example.com/ for a site address — blank = derive from the site domain':
    'sc-domain:example.com para una propiedad de dominio, o https://www.example.com/ para una dirección de sitio — vacío = deducir del dominio del sitio',
  Connected: 'Conectado',
  'Connecting…': 'Conectando…',
  Connect: 'Conectar',
  'ROI settings': 'Ajustes de ROI',
  'Conversion value': 'Valor por conversión',
  'Cost / article': 'Coste / artículo',
  'Cost / pillar': 'Coste / pilar',
  Currency: 'Moneda',
  'ROI settings saved': 'Ajustes de ROI guardados',
  'Article analytics': 'Analítica del artículo',
  'cluster:': 'clúster:',
  Pageviews: 'Vistas de página',
  Sessions: 'Sesiones',
  Clicks: 'Clics',
  Impressions: 'Impresiones',
  Users: 'Usuarios',
  Bounce: 'Rebote',
  Position: 'Posición',
  Conversions: 'Conversiones',
  'Pageviews per day': 'Vistas de página por día',
  'Search queries': 'Consultas de búsqueda',
  'No query data.': 'No hay datos de consultas.',
  Query: 'Consulta',
  'Impr.': 'Impr.',
  'CTR %': 'CTR %',
  'Daily metrics': 'Métricas diarias',
  Date: 'Fecha',
  Views: 'Vistas',
  'Conv.': 'Conv.',
  Cost: 'Coste',
  Revenue: 'Ingresos',
  ROI: 'ROI',
  'Intent breakdown': 'Desglose por intención',
  'No data.': 'Sin datos.',
  'Article performance': 'Rendimiento por artículo',
  Type: 'Tipo',
  'No clusters for this site yet.': 'Todavía no hay clústeres para este sitio.',
  'Cost = pillars × pillar cost + other articles × article cost. Revenue = conversions × conversion value (see ROI settings).':
    'Coste = pilares × coste por pilar + otros artículos × coste por artículo. Ingresos = conversiones × valor por conversión (ver ajustes de ROI).',
  'No analytics data for this period yet. Connect Google Analytics and run a sync.':
    'Todavía no hay datos de analítica para este periodo. Conecta Google Analytics y lanza una sincronización.',
  'Clicks (search)': 'Clics (búsqueda)',
  'Avg position': 'Posición media',
  'Bounce rate': 'Tasa de rebote',
  'Change is relative to the previous {days} days.':
    'El cambio es respecto a los {days} días anteriores.',
  'Daily trend': 'Tendencia diaria',
  'Impressions (scaled)': 'Impresiones (escaladas)',
  'Top articles': 'Artículos principales',
  'No page has been matched to an article yet.':
    'Todavía no se ha asociado ninguna página a un artículo.',
  'Top pages': 'Páginas principales',
  Page: 'Página',
  'Underperforming (quality ≥ 60, under 50 pageviews)':
    'Bajo rendimiento (calidad ≥ 60, menos de 50 vistas de página)',
  'Nothing underperforming.': 'Nada con bajo rendimiento.',
  'Position changes (vs previous period)': 'Cambios de posición (frente al periodo anterior)',
  'No Search Console positions yet.': 'Todavía no hay posiciones de Search Console.',
  Before: 'Antes',
  Change: 'Cambio',
  new: 'nuevo',
  // Sites and the site editor
  '+ Connect site': '+ Conectar sitio',
  'No sites connected yet.': 'Todavía no hay sitios conectados.',
  '{n} queued': '{n} en cola',
  '{min}-{max}/day': '{min}-{max}/día',
  'Fix secondary': 'Corregir secundarias',
  'Remove {name}?': '¿Eliminar {name}?',
  'Optimising keywords of {n} pending briefs in the background…':
    'Optimizando en segundo plano las palabras clave de {n} briefings pendientes…',
  'Edit {name}': 'Editar {name}',
  'Connect a website': 'Conectar un sitio web',
  Basics: 'Datos básicos',
  'Brand & style': 'Marca y estilo',
  'Schedule & strategy': 'Calendario y estrategia',
  Translations: 'Traducciones',
  Back: 'Atrás',
  Next: 'Siguiente',
  'Fix the red fields first.': 'Corrige primero los campos en rojo.',
  'Setting up a website takes about 5 minutes: 1) basics, 2) connect it, 3) describe your brand, 4) choose a schedule. Not sure what to fill in? In step 3 the AI can ask you a few questions and fill in steps 3 and 4 for you.':
    'Configurar un sitio web lleva unos 5 minutos: 1) datos básicos, 2) conectarlo, 3) describir tu marca, 4) elegir un calendario. ¿No sabes qué rellenar? En el paso 3 la IA puede hacerte unas preguntas y rellenar los pasos 3 y 4 por ti.',
  "A name for yourself, for example 'My dog blog'. It is only shown in this app.":
    "Un nombre para ti, por ejemplo 'Mi blog de perros'. Solo se muestra en esta app.",
  Domain: 'Dominio',
  'Your website address without https://, for example ':
    'La dirección de tu sitio web sin https://, por ejemplo ',
  '. It is used to tell internal links from external links.':
    '. Se usa para distinguir los enlaces internos de los externos.',
  'Article language': 'Idioma de los artículos',
  'The language the articles are written in. Prompts, spelling rules and keyword research follow it.':
    'El idioma en que se escriben los artículos. Los prompts, las reglas ortográficas y la investigación de palabras clave lo siguen.',
  'Country (search market)': 'País (mercado de búsqueda)',
  'Where your readers search from: 2 letters such as nl, be, de, us. Used for keyword suggestions and competitor research.':
    'Desde dónde buscan tus lectores: 2 letras como nl, be, de, us. Se usa para sugerencias de palabras clave y para analizar a la competencia.',
  'Site is active (queued articles are written)':
    'El sitio está activo (se escriben los artículos en cola)',
  'Checking that the website exists…': 'Comprobando que el sitio web existe…',
  '{domain} is online.': '{domain} está en línea.',
  '{domain} redirects to {host}.': '{domain} redirige a {host}.',
  'Use {host}': 'Usar {host}',
  'We could not reach {domain}, but {host} works.':
    'No pudimos acceder a {domain}, pero {host} sí funciona.',
  'We could not reach {domain}. Check for typing mistakes — or the website may be offline.':
    'No pudimos acceder a {domain}. Revisa si hay errores de escritura, o puede que el sitio web esté desconectado.',
  'Corrected to {domain}': 'Corregido a {domain}',
  'Fix it': 'Corregirlo',
  'Use the suggested address': 'Usar la dirección sugerida',
  'A domain has no spaces.': 'Un dominio no lleva espacios.',
  'Remove https:// — enter only the domain, for example {example}.':
    'Quita https://: escribe solo el dominio, por ejemplo {example}.',
  'Enter only the domain, without a page after it, for example {example}.':
    'Escribe solo el dominio, sin una página detrás, por ejemplo {example}.',
  'Use lowercase and no slash at the end: {example}.':
    'Usa minúsculas y sin barra al final: {example}.',
  'This does not look like a website address. It should look like mydogblog.com.':
    'Esto no parece la dirección de un sitio web. Debería parecerse a mydogblog.com.',
  'The address has spaces in it.': 'La dirección contiene espacios.',
  'The address must start with https://': 'La dirección debe empezar por https://',
  'This is not a valid address.': 'Esta no es una dirección válida.',
  'Use https:// instead of http:// — plain http is blocked by most websites.':
    'Usa https:// en lugar de http://: la mayoría de los sitios web bloquean http sin cifrar.',
  'That is your website address, not the plugin address. The plugin address is {suggested}':
    'Esa es la dirección de tu sitio web, no la del plugin. La dirección del plugin es {suggested}',
  'For WordPress the address must end in /wp-json/quillory/v1/article — {suggested}':
    'Para WordPress la dirección debe terminar en /wp-json/quillory/v1/article: {suggested}',
  'That is your website address. The package address is {suggested}':
    'Esa es la dirección de tu sitio web. La dirección del paquete es {suggested}',
  'For Laravel the address must end in /quillory/ingest — {suggested}':
    'Para Laravel la dirección debe terminar en /quillory/ingest: {suggested}',
  'The Shopify app address normally ends in /api/article.':
    'La dirección de la app de Shopify suele terminar en /api/article.',
  'This address belongs to another website ({host}) than the domain above. Is that intended?':
    'Esta dirección pertenece a otro sitio web ({host}) distinto del dominio de arriba. ¿Es a propósito?',
  'The secret has spaces in it.': 'El secreto contiene espacios.',
  'This secret is short. Use at least 16 characters — press Create a secret.':
    'Este secreto es corto. Usa al menos 16 caracteres: pulsa Crear un secreto.',
  'Use 2 letters, for example nl, be, de or us.': 'Usa 2 letras, por ejemplo nl, be, de o us.',
  'A header name can only contain letters, digits and dashes.':
    'Un nombre de cabecera solo puede contener letras, cifras y guiones.',
  'Write the JSON body you want to send, or choose another body format.':
    'Escribe el cuerpo JSON que quieres enviar, o elige otro formato de cuerpo.',
  'This is not valid JSON ({error}).': 'Esto no es JSON válido ({error}).',
  'The minimum cannot be higher than the maximum.': 'El mínimo no puede ser mayor que el máximo.',
  'Which platform is your website built on?': '¿Con qué plataforma está hecho tu sitio web?',
  'How to connect {platform}': 'Cómo conectar {platform}',
  'Download the {platform} files': 'Descargar los archivos de {platform}',
  'Open the full guide': 'Abrir la guía completa',
  'Saved to {path}': 'Guardado en {path}',
  'The most complete option: scheduling, images, internal links and price updates.':
    'La opción más completa: programación, imágenes, enlaces internos y actualización de precios.',
  'Download the plugin below, then in WordPress: Plugins → Add New → Upload Plugin → Activate.':
    'Descarga el plugin de abajo y luego, en WordPress: Plugins → Añadir nuevo → Subir plugin → Activar.',
  "Create a secret with the button below and paste the same secret in the plugin's settings page.":
    'Crea un secreto con el botón de abajo y pega el mismo secreto en la página de ajustes del plugin.',
  "Press 'Use the suggested address', then Test.":
    "Pulsa 'Usar la dirección sugerida' y luego Probar.",
  'Your own Laravel application receives the articles through a small package.':
    'Tu propia aplicación Laravel recibe los artículos mediante un pequeño paquete.',
  'Install the package in your project (download below, or composer require quillory/article-inbox) and run the migrations.':
    'Instala el paquete en tu proyecto (descárgalo abajo, o composer require quillory/article-inbox) y ejecuta las migraciones.',
  'Create a secret with the button below and add it to your .env as QUILLORY_INGEST_SECRET.':
    'Crea un secreto con el botón de abajo y añádelo a tu .env como QUILLORY_INGEST_SECRET.',
  'Articles go through the Quillory Shopify app; the Liquid bundle shows related articles in your theme.':
    'Los artículos pasan por la app de Quillory para Shopify; el paquete Liquid muestra artículos relacionados en tu tema.',
  'Install the Liquid bundle in your theme (download below).':
    'Instala el paquete Liquid en tu tema (descárgalo abajo).',
  'Enter the address of your Quillory Shopify app (…/api/article) and its secret.':
    'Escribe la dirección de tu app de Quillory para Shopify (…/api/article) y su secreto.',
  'Press Test. Publishing to Shopify has not been tested against a real store yet.':
    'Pulsa Probar. La publicación en Shopify aún no se ha probado con una tienda real.',
  'Custom API': 'API propia',
  'Send articles to your own API: any address, any key.':
    'Envía los artículos a tu propia API: cualquier dirección, cualquier clave.',
  'Enter the address of your API. It must accept a POST request with JSON.':
    'Escribe la dirección de tu API. Debe aceptar una petición POST con JSON.',
  'Choose how it expects the key (Bearer token, a header or a signature) and paste the key.':
    'Elige cómo espera la clave (token Bearer, una cabecera o una firma) y pega la clave.',
  "Press 'Send a test draft' to see what your API answers.":
    "Pulsa 'Enviar un borrador de prueba' para ver qué responde tu API.",
  'Address articles are sent to': 'Dirección a la que se envían los artículos',
  'The full address of your own API endpoint, for example ':
    'La dirección completa de tu propio endpoint de API, por ejemplo ',
  'The address of your Quillory Shopify app, ending in /api/article.':
    'La dirección de tu app de Quillory para Shopify, que termina en /api/article.',
  'Where the plugin listens. Press the button to fill in the standard address for your domain.':
    'Donde escucha el plugin. Pulsa el botón para rellenar la dirección estándar de tu dominio.',
  'API key / token': 'Clave de API / token',
  Secret: 'Secreto',
  'The key your API expects. It is sent the way you choose below.':
    'La clave que espera tu API. Se envía de la forma que elijas abajo.',
  'A long random password that only your website and this app know. Create one here, then paste exactly the same value on the website side.':
    'Una contraseña larga y aleatoria que solo conocen tu sitio web y esta app. Créala aquí y pega exactamente el mismo valor en el lado del sitio web.',
  'Create a secret': 'Crear un secreto',
  Code: 'Código',
  Copy: 'Copiar',
  'How your API receives articles': 'Cómo recibe tu API los artículos',
  'The key is sent as': 'La clave se envía como',
  'Bearer = Authorization: Bearer <key>. Header = your own header name. Signature = HMAC of the body in X-Webhook-Signature.':
    'Bearer = Authorization: Bearer <clave>. Cabecera = tu propio nombre de cabecera. Firma = HMAC del cuerpo en X-Webhook-Signature.',
  'Bearer token': 'Token Bearer',
  'Custom header': 'Cabecera propia',
  'Signature (HMAC)': 'Firma (HMAC)',
  'Nothing (no key)': 'Nada (sin clave)',
  'Header name': 'Nombre de la cabecera',
  'For example X-API-Key': 'Por ejemplo X-API-Key',
  'Request method': 'Método de la petición',
  'Body format': 'Formato del cuerpo',
  'Standard = one flat JSON object with all article fields. Or use the Laravel format, the WordPress format, or build your own body.':
    'Estándar = un objeto JSON plano con todos los campos del artículo. O usa el formato de Laravel, el de WordPress, o crea tu propio cuerpo.',
  'Standard (flat JSON)': 'Estándar (JSON plano)',
  'Laravel / Shopify format': 'Formato Laravel / Shopify',
  'WordPress format': 'Formato WordPress',
  'My own body (template)': 'Mi propio cuerpo (plantilla)',
  'Your request body (JSON)': 'El cuerpo de tu petición (JSON)',
  'Use {{variables}} inside the text. A value that is only a variable keeps its type, so lists stay lists.':
    'Usa {{variables}} dentro del texto. Un valor que solo es una variable conserva su tipo, así que las listas siguen siendo listas.',
  Variables: 'Variables',
  'Updating an article that was already sent': 'Actualizar un artículo ya enviado',
  'Address for updates (optional)': 'Dirección para actualizaciones (opcional)',
  'Use {id} for the id your API returned, e.g. ':
    'Usa {id} para el id que devolvió tu API, p. ej. ',
  '. Empty = send to the same address again.': '. Vacío = enviar de nuevo a la misma dirección.',
  'Update method': 'Método de actualización',
  'Where is the id in the answer? (optional)': '¿Dónde está el id en la respuesta? (opcional)',
  'For example data.id. Empty = Quillory looks for id, post_id and data.id.':
    'Por ejemplo data.id. Vacío = Quillory busca id, post_id y data.id.',
  'Send a test draft': 'Enviar un borrador de prueba',
  'Test the connection': 'Probar la conexión',
  'Testing connection…': 'Probando la conexión…',
  'Your API answered: {answer}': 'Tu API respondió: {answer}',
  'Connection OK — the site answered and accepted the secret.':
    'Conexión correcta: el sitio respondió y aceptó el secreto.',
  'WordPress answered 404: the plugin is probably not active, or the address is wrong.':
    'WordPress respondió 404: probablemente el plugin no está activo o la dirección es incorrecta.',
  'This site has no secret. Create one and enter the same secret in WordPress under Settings → Quillory.':
    'Este sitio no tiene secreto. Crea uno e introduce el mismo secreto en WordPress, en Ajustes → Quillory.',
  "WordPress refused the secret. Enter the same secret as in WordPress under Settings → Quillory, and check that this computer's clock is right.":
    'WordPress rechazó el secreto. Introduce el mismo secreto que en WordPress, en Ajustes → Quillory, y comprueba que el reloj de este ordenador está en hora.',
  'The plugin answers, but not at this address (404). Articles go to …/wp-json/quillory/v1/article.':
    'El plugin responde, pero no en esta dirección (404). Los artículos van a …/wp-json/quillory/v1/article.',
  'The server rejected the secret (401). Check QUILLORY_INGEST_SECRET.':
    'El servidor rechazó el secreto (401). Revisa QUILLORY_INGEST_SECRET.',
  'Endpoint not found (404). The URL should end in /quillory/ingest.':
    'Endpoint no encontrado (404). La URL debe terminar en /quillory/ingest.',
  'Ingest is disabled on the server: set QUILLORY_INGEST_SECRET in its .env.':
    'La recepción está desactivada en el servidor: define QUILLORY_INGEST_SECRET en su .env.',
  "The site refused the secret. Check it under Sites → Edit → Connect: it must match the one set on the site, and this computer's clock must be right.":
    'El sitio rechazó el secreto. Revísalo en Sitios → Editar → Conectar: debe coincidir con el configurado en el sitio, y el reloj de este ordenador debe estar en hora.',
  'This site has no webhook URL': 'Este sitio no tiene URL de webhook',
  'This site has no address to send articles to':
    'Este sitio no tiene una dirección a la que enviar artículos',
  "The receiving address must use https to carry the site's secret":
    'La dirección de recepción debe usar https para llevar el secreto del sitio',
  "The site's key holds a line break or NUL and cannot be sent in a header":
    'La clave del sitio contiene un salto de línea o NUL y no se puede enviar en una cabecera',
  'Request to {host} failed: timed out': 'La solicitud a {host} falló: no llegó respuesta a tiempo',
  'The server answered {status}': 'El servidor respondió {status}',
  'Your API answered {status}: {reply}': 'Tu API respondió {status}: {reply}',
  'Site answered {status}: {reply}': 'El sitio respondió {status}: {reply}',
  'The site sent this request on to {url}. Check the address articles are sent to (Sites → Edit).':
    'El sitio reenvió esta solicitud a {url}. Revisa la dirección a la que se envían los artículos (Sitios → Editar).',
  '{url} does not answer as the Quillory plugin does. Check the address articles are sent to (Sites → Edit).':
    '{url} no responde como el plugin de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).',
  '{url} does not answer as the Quillory Laravel package does. Check the address articles are sent to (Sites → Edit).':
    '{url} no responde como el paquete de Laravel de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).',
  '{url} does not answer as the Quillory Shopify app does. Check the address articles are sent to (Sites → Edit).':
    '{url} no responde como la app de Shopify de Quillory. Revisa la dirección a la que se envían los artículos (Sitios → Editar).',
  'The HTML of the article "{title}" (id {id}) is larger than 6 MB, the most that can be checked safely at once, so the site was not exported. Shorten it and export again.':
    'El HTML del artículo "{title}" (id {id}) ocupa más de 6 MB, lo máximo que se puede comprobar con seguridad de una vez, así que el sitio no se exportó. Acórtalo y vuelve a exportar.',
  'The HTML of the article "{title}" (id {id}) is too complex to check safely, so the site was not exported. Simplify its deeply nested or repeated formatting and export again.':
    'El HTML del artículo "{title}" (id {id}) es demasiado complejo para comprobarlo con seguridad, así que el sitio no se exportó. Simplifica su formato muy anidado o repetido y vuelve a exportar.',
  '{url} answered {status}': '{url} respondió {status}',
  'The server could not be reached. Check the domain and that the site is online.':
    'No se pudo acceder al servidor. Revisa el dominio y que el sitio esté en línea.',
  'Ask the AI what is wrong': 'Pregunta a la IA qué falla',
  Advanced: 'Avanzado',
  'WordPress URL (price updates)': 'URL de WordPress (actualización de precios)',
  'Only for product articles: the main address of the WordPress site, used to update prices later.':
    'Solo para artículos de producto: la dirección principal del sitio de WordPress, que se usa para actualizar precios más tarde.',
  'Serper API key for this site (optional, overrides Settings)':
    'Clave de API de Serper para este sitio (opcional, prevalece sobre Ajustes)',
  'Only if this site should use its own Serper account for competitor research.':
    'Solo si este sitio debe usar su propia cuenta de Serper para analizar a la competencia.',
  'Not sure how to connect?': '¿No sabes cómo conectarlo?',
  'I look at your website, ask two short questions and fill in this step for you.':
    'Miro tu sitio web, te hago dos preguntas cortas y relleno este paso por ti.',
  'Help me connect': 'Ayúdame a conectar',
  'Filled in with your existing secret. If the test below fails, check the secret in your plugin or .env.':
    'Rellenado con tu secreto actual. Si la prueba de abajo falla, revisa el secreto en tu plugin o .env.',
  'Filled in. Next: install it on your website (download below), paste the secret from the Secret field into its settings, then press Test the connection.':
    'Rellenado. Ahora: instálalo en tu sitio web (descárgalo abajo), pega el secreto del campo Secreto en sus ajustes y pulsa Probar la conexión.',
  'Fill in the domain in step 1 first, then I can look at your website.':
    'Rellena primero el dominio en el paso 1 y así podré mirar tu sitio web.',
  'Connection assistant': 'Asistente de conexión',
  'Looking at {domain}…': 'Mirando {domain}…',
  'Go to step 1': 'Ir al paso 1',
  'Your website looks like it is built with {platform}.':
    'Parece que tu sitio web está hecho con {platform}.',
  'The Quillory plugin or package is already installed.':
    'El plugin o paquete de Quillory ya está instalado.',
  'I did not find the Quillory plugin or package on it yet.':
    'Todavía no encontré en él el plugin o paquete de Quillory.',
  'Your website looks like it is built with {platform}. Quillory cannot publish to it directly.':
    'Parece que tu sitio web está hecho con {platform}. Quillory no puede publicar en él directamente.',
  'You can still write articles here and copy them from the article editor into your site, use the Custom API option if your system has an API, or choose one of the platforms below if I am wrong.':
    'Aun así puedes escribir artículos aquí y copiarlos desde el editor de artículos a tu sitio, usar la opción API propia si tu sistema tiene una API, o elegir una de las plataformas de abajo si me equivoco.',
  'I could not tell what your website is built with.':
    'No pude saber con qué está hecho tu sitio web.',
  '1. What is your website built with?': '1. ¿Con qué está hecho tu sitio web?',
  '2. Is the Quillory plugin or package already installed on your website?':
    '2. ¿Ya está instalado el plugin o paquete de Quillory en tu sitio web?',
  'No, not yet': 'No, todavía no',
  'I am not sure': 'No estoy seguro',
  'Paste the secret from your plugin settings (or .env)':
    'Pega el secreto de los ajustes de tu plugin (o .env)',
  'Leave it empty if you do not have it: I create a new one and you paste it into your website afterwards.':
    'Déjalo vacío si no lo tienes: creo uno nuevo y tú lo pegas después en tu sitio web.',
  'Fill in the form for me': 'Rellena el formulario por mí',
  'Shopify theme files / headers found': 'Se encontraron archivos de tema / cabeceras de Shopify',
  'WordPress files (wp-content / wp-json) found':
    'Se encontraron archivos de WordPress (wp-content / wp-json)',
  'Laravel session cookie found': 'Se encontró la cookie de sesión de Laravel',
  'The Quillory plugin answers on /wp-json/quillory/v1/health':
    'El plugin de Quillory responde en /wp-json/quillory/v1/health',
  'WordPress REST API answers on /wp-json/': 'La API REST de WordPress responde en /wp-json/',
  'The Quillory ingest route exists (/quillory/ingest answered 401)':
    'La ruta de ingesta de Quillory existe (/quillory/ingest respondió 401)',
  'The Quillory ingest route exists (/quillory/ingest answered 405)':
    'La ruta de ingesta de Quillory existe (/quillory/ingest respondió 405)',
  'The Quillory ingest route exists (/quillory/ingest answered 503)':
    'La ruta de ingesta de Quillory existe (/quillory/ingest respondió 503)',
  'Wix markers found': 'Se encontraron marcas de Wix',
  'Squarespace markers found': 'Se encontraron marcas de Squarespace',
  'Webflow markers found': 'Se encontraron marcas de Webflow',
  'Jimdo markers found': 'Se encontraron marcas de Jimdo',
  'Weebly markers found': 'Se encontraron marcas de Weebly',
  Formality: 'Formalidad',
  "How formal the text is: informal uses 'you/je/tú', formal uses 'Dear reader / u / usted'.":
    "Lo formal que es el texto: informal usa 'you/je/tú', formal usa 'Dear reader / u / usted'.",
  informal: 'informal',
  neutral: 'neutro',
  formal: 'formal',
  Audience: 'Público',
  "Who reads your articles. e.g. 'first-time dog owners, 25-45'.":
    "Quién lee tus artículos. p. ej. 'dueños primerizos de perros, 25-45'.",
  'Writing style': 'Estilo de escritura',
  "e.g. 'practical and warm, short sentences, concrete examples'.":
    "p. ej. 'práctico y cercano, frases cortas, ejemplos concretos'.",
  'Tone descriptors (comma separated)': 'Descriptores del tono (separados por comas)',
  'A few adjectives: friendly, direct, expert.':
    'Unos cuantos adjetivos: cercano, directo, experto.',
  'Forbidden words': 'Palabras prohibidas',
  'Words the writer must never use, separated by commas.':
    'Palabras que el redactor nunca debe usar, separadas por comas.',
  'Preferred vocabulary': 'Vocabulario preferido',
  'Words or terms the writer should prefer.':
    'Palabras o términos que el redactor debería preferir.',
  'Extra writing instructions (max 5000)': 'Instrucciones de escritura adicionales (máx. 5000)',
  'Rules that apply to every article of this site: brand facts, claims to avoid, things to stress. One rule per line works best.':
    'Reglas que valen para cada artículo de este sitio: datos de la marca, afirmaciones que evitar, cosas que destacar. Funciona mejor una regla por línea.',
  'Categories that will be created when you save: {names}':
    'Categorías que se crearán al guardar: {names}',
  'Let the AI fill this in for you': 'Deja que la IA lo rellene por ti',
  'Answer a few simple questions (or let the AI read your website first). It fills in your tone of voice, writing rules, schedule and categories. You can change everything afterwards.':
    'Responde unas preguntas sencillas (o deja que la IA lea antes tu sitio web). Rellena tu tono de voz, las reglas de escritura, el calendario y las categorías. Después puedes cambiarlo todo.',
  'Start the assistant': 'Iniciar el asistente',
  'A few questions': 'Unas preguntas',
  'Read my website and suggest answers': 'Lee mi sitio web y sugiere respuestas',
  'Reading your website…': 'Leyendo tu sitio web…',
  'Short answers are fine. Skip what you do not know — the AI chooses sensible defaults for that part.':
    'Las respuestas cortas están bien. Sáltate lo que no sepas: la IA elige valores razonables para esa parte.',
  'Create my setup': 'Crear mi configuración',
  'Creating your setup…': 'Creando tu configuración…',
  'This is what the AI suggests': 'Esto es lo que sugiere la IA',
  Tone: 'Tono',
  Readers: 'Lectores',
  'Search intents': 'Intenciones de búsqueda',
  'Cluster size': 'Tamaño del clúster',
  'Articles per day': 'Artículos por día',
  target: 'objetivo',
  'Review mode': 'Modo de revisión',
  'Writing rules for the AI (you can edit)': 'Reglas de escritura para la IA (puedes editarlas)',
  'Categories to create': 'Categorías que se crearán',
  'Back to the questions': 'Volver a las preguntas',
  'Use this setup': 'Usar esta configuración',
  'Applied. Everything is filled in — check the fields in steps 3 and 4, change what you like, then save.':
    'Aplicado. Todo está rellenado: revisa los campos de los pasos 3 y 4, cambia lo que quieras y guarda.',
  'What is this website about? (the subject, what you offer or sell)':
    '¿De qué trata este sitio web? (el tema, lo que ofreces o vendes)',
  'e.g. An online shop for dog food and accessories in the Netherlands.':
    'p. ej. Una tienda online de comida y accesorios para perros en los Países Bajos.',
  'Who are your readers or customers?': '¿Quiénes son tus lectores o clientes?',
  'e.g. Dog owners aged 25-55, often first-time owners who want practical advice.':
    'p. ej. Dueños de perros de 25 a 55 años, a menudo primerizos que quieren consejos prácticos.',
  'What should the articles achieve? (traffic, sales, authority)':
    '¿Qué deben conseguir los artículos? (tráfico, ventas, autoridad)',
  'e.g. Mostly organic traffic, plus a few articles that help people choose a product.':
    'p. ej. Sobre todo tráfico orgánico, y algunos artículos que ayuden a elegir un producto.',
  'How should the articles sound? (tone, formal or informal)':
    '¿Cómo deben sonar los artículos? (tono, formal o informal)',
  "e.g. Friendly and direct, informal ('je'), no jargon.":
    "p. ej. Cercano y directo, informal ('tú'), sin jerga.",
  'Words or phrases to always use, and words never to use':
    'Palabras o frases que usar siempre, y palabras que no usar nunca',
  "e.g. Always: 'puppy', 'brokken'. Never: 'goedkoop', 'beste ooit'.":
    "p. ej. Siempre: 'cachorro', 'pienso'. Nunca: 'barato', 'el mejor de la historia'.",
  'Rules or facts the writer must respect (prices, claims, brand rules)':
    'Reglas o datos que el redactor debe respetar (precios, afirmaciones, normas de la marca)',
  'e.g. Prices in euros, never give medical advice, always recommend asking a vet.':
    'p. ej. Precios en euros, nunca dar consejos médicos, recomendar siempre consultar a un veterinario.',
  'Which topics or categories do you write about?': '¿Sobre qué temas o categorías escribes?',
  'e.g. Food, training, health, accessories.': 'p. ej. Comida, adiestramiento, salud, accesorios.',
  'How many articles per week, and how involved do you want to be? (check every article, only the weak ones, or let the AI publish)':
    '¿Cuántos artículos por semana y cuánto quieres implicarte? (revisar cada artículo, solo los flojos, o dejar que publique la IA)',
  'e.g. 5 per week; I only want to check the weaker ones.':
    'p. ej. 5 por semana; solo quiero revisar los más flojos.',
  'Articles per day (min)': 'Artículos por día (mín.)',
  'How many articles are published on a normal day.':
    'Cuántos artículos se publican en un día normal.',
  'Articles per day (max)': 'Artículos por día (máx.)',
  'Capped at 5 per day': 'Máximo 5 por día',
  'Total articles target': 'Objetivo total de artículos',
  'How many articles you plan in total. Used when the AI suggests new topics, so it does not plan more than you want.':
    'Cuántos artículos planeas en total. Se usa cuando la IA sugiere temas nuevos, para que no planifique más de lo que quieres.',
  'Do not publish on': 'No publicar los',
  'Days without new articles.': 'Días sin artículos nuevos.',
  'Cluster size min (3-50)': 'Tamaño mínimo del clúster (3-50)',
  'A cluster is one pillar article plus supporting articles on a topic. This is the smallest number of articles per topic.':
    'Un clúster es un artículo pilar más artículos de apoyo sobre un tema. Este es el número mínimo de artículos por tema.',
  'Cluster size max (3-50)': 'Tamaño máximo del clúster (3-50)',
  'The largest number of articles per topic.': 'El número máximo de artículos por tema.',
  'Search intents to cover': 'Intenciones de búsqueda que cubrir',
  'The kinds of questions your articles answer. Informational = learn something, practical = how to do it, checklist = step lists, comparison = which one to choose.':
    'Los tipos de preguntas que responden tus artículos. Informativa = aprender algo, práctica = cómo hacerlo, lista de comprobación = listas de pasos, comparativa = cuál elegir.',
  'Review mode for this site': 'Modo de revisión de este sitio',
  'How much the AI decides: First draft = you check every article, Smart = you check weak ones, Autopilot = the AI publishes.':
    'Cuánto decide la IA: Primer borrador = revisas cada artículo, Inteligente = revisas los flojos, Piloto automático = publica la IA.',
  'Use the default (Settings)': 'Usar el valor predeterminado (Ajustes)',
  'Status in WordPress': 'Estado en WordPress',
  'Published, or a draft you finish in WordPress yourself.':
    'Publicado, o un borrador que terminas tú en WordPress.',
  'Return on investment (optional)': 'Retorno de la inversión (opcional)',
  'ROI: value per conversion': 'ROI: valor por conversión',
  'ROI: currency': 'ROI: moneda',
  'ROI: cost per article': 'ROI: coste por artículo',
  'ROI: cost per pillar': 'ROI: coste por pilar',
  'Optional. Every published article is translated and published on these sites (each runs the Quillory plugin). The article language of this site is {lang}.':
    'Opcional. Cada artículo publicado se traduce y se publica en estos sitios (cada uno con el plugin de Quillory). El idioma de los artículos de este sitio es {lang}.',
  'Plugin webhook URL': 'URL del webhook del plugin',
  'Plugin secret': 'Secreto del plugin',
  '+ Add language version': '+ Añadir versión de idioma',
  // Affiliate import and product pages
  'Site & network': 'Sitio y red',
  'Browse products': 'Explorar productos',
  'Group products': 'Agrupar productos',
  'Review briefs': 'Revisar briefs',
  'Creating…': 'Creando…',
  'Create {n} brief(s)': 'Crear {n} brief(s)',
  'Select a site…': 'Elige un sitio…',
  'Affiliate network': 'Red de afiliados',
  'Credentials saved': 'Credenciales guardadas',
  'Enter credentials below to enable this network':
    'Introduce tus credenciales abajo para activar esta red',
  '(default)': '(predeterminada)',
  '{name} credentials': 'Credenciales de {name}',
  'No account yet?': '¿Aún no tienes cuenta?',
  Validate: 'Validar',
  'Make default network': 'Hacer red predeterminada',
  'Credentials are stored on this computer, in the site settings.':
    'Las credenciales se guardan en este ordenador, en los ajustes del sitio.',
  'Credentials are valid': 'Las credenciales son válidas',
  'Invalid credentials': 'Credenciales no válidas',
  'Default network set': 'Red predeterminada establecida',
  'Credentials removed': 'Credenciales eliminadas',
  'All products': 'Todos los productos',
  'This network has no category list. Use search.':
    'Esta red no tiene lista de categorías. Usa la búsqueda.',
  'Search in {name}…': 'Buscar en {name}…',
  'Search products…': 'Buscar productos…',
  'Searching…': 'Buscando…',
  '{n} selected': '{n} seleccionados',
  clear: 'borrar',
  'No products found.': 'No se encontraron productos.',
  'no EAN': 'sin EAN',
  '{n} result(s) · page {page}': '{n} resultado(s) · página {page}',
  Previous: 'Anterior',
  'Next page': 'Página siguiente',
  'Search or pick a category to see products.': 'Busca o elige una categoría para ver productos.',
  'Enter a search term or pick a category.':
    'Escribe un término de búsqueda o elige una categoría.',
  '{n} product(s) selected.': '{n} producto(s) seleccionado(s).',
  'Group into roundup articles': 'Agrupar en artículos recopilatorios',
  'Several products per article (best-of / top N).':
    'Varios productos por artículo (los mejores / top N).',
  'One article per product': 'Un artículo por producto',
  'A review-style brief for every product.': 'Un brief tipo reseña para cada producto.',
  'Products per article': 'Productos por artículo',
  '{n} brief(s) will be generated (max 50 per import).':
    'Se generarán {n} brief(s) (máx. 50 por importación).',
  'At most 50 briefs per import. Remove some briefs or select fewer products.':
    'Como máximo 50 briefs por importación. Quita algunos briefs o elige menos productos.',
  'Brief {n} · {count} product(s)': 'Brief {n} · {count} producto(s)',
  Title: 'Título',
  'Focus keyword': 'Palabra clave principal',
  'Secondary keywords (one per line)': 'Palabras clave secundarias (una por línea)',
  'Blog category': 'Categoría del blog',
  None: 'Ninguna',
  'Writing instructions': 'Instrucciones de redacción',
  'Searching other networks…': 'Buscando en otras redes…',
  'Find alternative buy links': 'Buscar enlaces de compra alternativos',
  'No briefs. Go back and select products.': 'No hay briefs. Vuelve atrás y elige productos.',
  'Ready to create': 'Listo para crear',
  'product brief(s) for': 'brief(s) de producto para',
  from: 'de',
  'product(s) in total.': 'producto(s) en total.',
  '{n} alternative buy link(s) attached.': '{n} enlace(s) de compra alternativo(s) añadido(s).',
  'Briefs enter the content queue as pending (commercial intent), their keywords are registered and publish dates are planned automatically.':
    'Los briefs entran en la cola de contenido como pendientes (intención comercial), sus palabras clave se registran y las fechas de publicación se planifican automáticamente.',
  '{n} brief(s) added to the content queue and scheduled.':
    '{n} brief(s) añadido(s) a la cola de contenido y programado(s).',
  'Check prices now': 'Comprobar precios ahora',
  '+ New product page': '+ Nueva página de producto',
  'In the queue': 'En la cola',
  unscheduled: 'sin programar',
  'No product pages yet. Create one to start tracking prices.':
    'Aún no hay páginas de producto. Crea una para empezar a seguir precios.',
  Status: 'Estado',
  'Tracked links': 'Enlaces seguidos',
  'Last price check': 'Última comprobación de precio',
  History: 'Historial',
  'New product page': 'Nueva página de producto',
  'Page title': 'Título de la página',
  'Max 500 characters': 'Máx. 500 caracteres',
  'Secondary keywords': 'Palabras clave secundarias',
  'Press Enter or comma to add': 'Pulsa Enter o coma para añadir',
  'Product names': 'Nombres de producto',
  'Add a product name': 'Añade un nombre de producto',
  '1 to 15 products': 'De 1 a 15 productos',
  Create: 'Crear',
  'Product page queued': 'Página de producto añadida a la cola',
  'Checking prices…': 'Comprobando precios…',
  'Prices checked: {updated} updated, {skipped} skipped, {failed} failed':
    'Precios comprobados: {updated} actualizados, {skipped} omitidos, {failed} fallidos',
  'Price history: {title}': 'Historial de precios: {title}',
  'No prices recorded yet.': 'Aún no hay precios registrados.',
  Fetched: 'Obtenido',
  EAN: 'EAN',
  Provider: 'Red',
  Price: 'Precio',

  // Integrations, content queue and articles
  'Quillory Desktop writes the article and sends it to your website. How it arrives depends on your platform. Choose the platform per site (Sites → Edit → Connect), enter the address and the secret, and press Test.':
    'Quillory Desktop escribe el artículo y lo envía a tu sitio web. Cómo llega depende de tu plataforma. Elige la plataforma por sitio (Sitios → Editar → Conectar), introduce la dirección y el secreto, y pulsa Probar.',
  Compare: 'Comparar',
  Copied: 'Copiado',
  'The Quillory plugin receives your articles, creates the post, handles categories, tags, FAQ, images (converted to WebP) and turns the [INTERNAL_LINK] placeholders into real links. This is the most complete integration.':
    'El plugin de Quillory recibe tus artículos, crea la entrada, gestiona categorías, etiquetas, FAQ e imágenes (convertidas a WebP) y convierte los marcadores [INTERNAL_LINK] en enlaces reales. Es la integración más completa.',
  'Install the plugin': 'Instala el plugin',
  'Download the plugin zip (version 2.4.0). Older versions cannot schedule posts or receive images from the app, so replace an older plugin with this one.':
    'Descarga el zip del plugin (versión 2.4.0). Las versiones anteriores no pueden programar entradas ni recibir imágenes de la app, así que sustituye un plugin antiguo por este.',
  'Download the WordPress plugin (zip)': 'Descargar el plugin de WordPress (zip)',
  'In WordPress: Plugins → Add New → Upload Plugin → choose the zip → Activate.':
    'En WordPress: Plugins → Añadir nuevo → Subir plugin → elige el zip → Activar.',
  'Set a secret in the plugin': 'Define un secreto en el plugin',
  "Open the plugin's settings page in WordPress and enter a long random secret. You will use the same secret in the app.":
    'Abre en WordPress la página de ajustes del plugin e introduce un secreto largo y aleatorio. Usarás el mismo secreto en la app.',
  'Connect the site in the app': 'Conecta el sitio en la app',
  'Sites → Connect site (or Edit) → step 2, Connect:':
    'Sitios → Conectar sitio (o Editar) → paso 2, Conectar:',
  Platform: 'Plataforma',
  'the secret from step 2': 'el secreto del paso 2',
  "In the same step, press 'Test the connection'. A green message means WordPress answered.":
    "En el mismo paso, pulsa 'Probar la conexión'. Un mensaje verde significa que WordPress respondió.",
  'What happens when you publish': 'Qué pasa cuando publicas',
  'Publishing the same article again updates the existing post (it is found by its id), including status, FAQ and images.':
    'Publicar el mismo artículo otra vez actualiza la entrada existente (se encuentra por su id), incluidos el estado, las FAQ y las imágenes.',
  'A future publish date makes WordPress publish the post itself at that time, even if your computer is off.':
    'Con una fecha de publicación futura, WordPress publica la entrada por sí mismo en ese momento, aunque tu ordenador esté apagado.',
  "'Send as draft' creates the post as a draft so you can finish it in WordPress.":
    "'Enviar como borrador' crea la entrada como borrador para que la termines en WordPress.",
  'Product articles can have their prices updated automatically by the app (daily).':
    'En los artículos de producto, la app puede actualizar los precios automáticamente (a diario).',
  'If the test fails: check that the REST API is not blocked by a security plugin or firewall, that the site uses https, and that the secret is identical on both sides.':
    '¿Falla la prueba? Comprueba que ningún plugin de seguridad ni cortafuegos bloquee la API REST, que el sitio use https y que el secreto sea idéntico en ambos lados.',
  'The Laravel package adds an endpoint to your own application that receives articles, resolves internal link placeholders, rehosts images, builds the FAQ and saves the post in your database. It also links the articles of a cluster to each other.':
    'El paquete de Laravel añade a tu propia aplicación un endpoint que recibe artículos, resuelve los marcadores de enlaces internos, aloja las imágenes, construye las FAQ y guarda la entrada en tu base de datos. También enlaza entre sí los artículos de un clúster.',
  'Install the package in your Laravel project': 'Instala el paquete en tu proyecto Laravel',
  "Not on Packagist for you? Download the package, unzip it into your project's packages/ folder and add it as a path repository in composer.json. Version 1.1.0 contains the endpoint the app publishes to; version 1.0.0 does not.":
    '¿No está en Packagist para ti? Descarga el paquete, descomprímelo en la carpeta packages/ de tu proyecto y añádelo como repositorio de tipo path en composer.json. La versión 1.1.0 contiene el endpoint al que publica la app; la 1.0.0 no.',
  'Download the Laravel package (zip)': 'Descargar el paquete de Laravel (zip)',
  'Choose a secret': 'Elige un secreto',
  'Add to your .env (without a secret the endpoint stays switched off):':
    'Añade a tu .env (sin secreto el endpoint sigue desactivado):',
  'Use the built-in posts, or your own model': 'Usa las entradas incluidas o tu propio modelo',
  "By default articles are saved in the package's own tables (ql_blog_posts, ql_blog_categories). To save them in your existing blog table, point QUILLORY_POST_MODEL at your model and implement the BlogReceivable contract; see the package README.":
    'Por defecto los artículos se guardan en las tablas propias del paquete (ql_blog_posts, ql_blog_categories). Para guardarlos en tu tabla de blog existente, apunta QUILLORY_POST_MODEL a tu modelo e implementa el contrato BlogReceivable; consulta el README del paquete.',
  'the value of QUILLORY_INGEST_SECRET': 'el valor de QUILLORY_INGEST_SECRET',
  "In the same step, press 'Test the connection'. A positive result means the address is right and the secret was accepted.":
    "En el mismo paso, pulsa 'Probar la conexión'. Un resultado positivo significa que la dirección es correcta y que se aceptó el secreto.",
  'Link the cluster articles': 'Enlaza los artículos del clúster',
  'After publishing a batch, run the distribute command to add links between the articles of a cluster (pillar first):':
    'Después de publicar una tanda, ejecuta el comando distribute para añadir enlaces entre los artículos de un clúster (primero el pilar):',
  "Good to know: sending the same article again updates it (matched on the slug). A draft or a future date is sent as 'unpublished' — Laravel has no scheduling here, so publish it yourself later. The featured image must be a web address; an image generated on your computer is not sent.":
    "Conviene saber: enviar de nuevo el mismo artículo lo actualiza (se busca por el slug). Un borrador o una fecha futura se envía como 'unpublished' — aquí Laravel no programa nada, así que publícalo tú más tarde. La imagen destacada debe ser una dirección web; una imagen generada en tu ordenador no se envía.",
  'Test results: 401 = wrong secret. 503 = QUILLORY_INGEST_SECRET is not set on the server. 404 = wrong address (it must end in /quillory/ingest).':
    'Resultados de la prueba: 401 = secreto incorrecto. 503 = QUILLORY_INGEST_SECRET no está definido en el servidor. 404 = dirección incorrecta (debe terminar en /quillory/ingest).',
  'Shopify has no installable plugin. Quillory offers a Liquid bundle for your theme that shows article types and related cluster articles. Publishing articles into Shopify is done by the Quillory Shopify app.':
    'Shopify no tiene un plugin instalable. Quillory ofrece un paquete Liquid para tu tema que muestra los tipos de artículo y los artículos relacionados del clúster. La publicación de artículos en Shopify la hace la app de Quillory para Shopify.',
  'Honest status: the Liquid bundle is complete, but sending articles from this desktop app to the Shopify app uses the same format as Laravel and has not been tested against a real Shopify store.':
    'Estado sincero: el paquete Liquid está completo, pero el envío de artículos desde esta app de escritorio a la app de Shopify usa el mismo formato que Laravel y no se ha probado con una tienda Shopify real.',
  'Add the Liquid bundle to your theme': 'Añade el paquete Liquid a tu tema',
  'Download the Shopify bundle (zip)': 'Descargar el paquete de Shopify (zip)',
  'Online Store → Themes → Edit code. Add these files from the plugin-shopify-quillory folder:':
    'Tienda online → Temas → Editar código. Añade estos archivos de la carpeta plugin-shopify-quillory:',
  'Load the stylesheet and show the related articles':
    'Carga la hoja de estilos y muestra los artículos relacionados',
  'In layout/theme.liquid, inside <head>:': 'En layout/theme.liquid, dentro de <head>:',
  'At the bottom of your article template:': 'Al final de tu plantilla de artículo:',
  'Create the metafields': 'Crea los metacampos',
  'Settings → Custom data → Articles:': 'Configuración → Datos personalizados → Artículos:',
  'single-line text (pillar, cluster, commercial, …)':
    'texto de una línea (pillar, cluster, commercial, …)',
  'single-line text': 'texto de una línea',
  'list of article references': 'lista de referencias a artículos',
  'article reference (optional)': 'referencia a artículo (opcional)',
  'Publishing from the app': 'Publicar desde la app',
  'the secret of your Shopify app': 'el secreto de tu app de Shopify',
  'The app sends title, body, handle, blog, tags, FAQ and the published flag, with the secret in the X-Quillory-Secret header.':
    'La app envía título, cuerpo, handle, blog, etiquetas, FAQ y el indicador de publicado, con el secreto en la cabecera X-Quillory-Secret.',
  'The bundle never changes the article text: sources and external links stay as they are. Inline link injection is skipped for articles that already contain links.':
    'El paquete nunca cambia el texto del artículo: las fuentes y los enlaces externos se quedan como están. No se insertan enlaces en el texto de los artículos que ya contienen enlaces.',
  'Use this when your website or system has its own API. Quillory sends every article as a JSON request to an address you choose, with the key the way your API expects it.':
    'Usa esto cuando tu sitio web o sistema tiene su propia API. Quillory envía cada artículo como una petición JSON a la dirección que elijas, con la clave tal como la espera tu API.',
  'Choose Custom API for the site': 'Elige API propia para el sitio',
  'Sites → Connect site (or Edit) → step 2 → Custom API.':
    'Sitios → Conectar sitio (o Editar) → paso 2 → API propia.',
  'the key your API gives you': 'la clave que te da tu API',
  'Tell it how to send the key': 'Indica cómo enviar la clave',
  'your own header name, for example': 'tu propio nombre de cabecera, por ejemplo',
  'a SHA-256 signature of the body in the X-Webhook-Signature header':
    'una firma SHA-256 del cuerpo en la cabecera X-Webhook-Signature',
  'Choose what the request looks like': 'Elige cómo es la petición',
  'The standard body is one flat JSON object:': 'El cuerpo estándar es un único objeto JSON plano:',
  'Or pick the Laravel or WordPress format, or write your own body with {{variables}}:':
    'O elige el formato de Laravel o de WordPress, o escribe tu propio cuerpo con {{variables}}:',
  'Updates and ids': 'Actualizaciones e ids',
  'When your API answers with an id (id, post_id or data.id, or a path you choose), Quillory remembers it. Publishing the same article again then uses the update address (with {id}) and method, for example PUT ':
    'Cuando tu API responde con un id (id, post_id o data.id, o una ruta que elijas), Quillory lo recuerda. Al publicar de nuevo el mismo artículo se usan la dirección de actualización (con {id}) y el método, por ejemplo PUT ',
  '. Without an update address the article is sent to the same address again.':
    '. Sin dirección de actualización, el artículo se envía de nuevo a la misma dirección.',
  'Test it': 'Pruébalo',
  "'Send a test draft' sends one clearly marked test article (not published) and shows what your API answers, including its error message if it refuses. Delete the test article in your system afterwards.":
    "'Enviar un borrador de prueba' envía un artículo de prueba claramente marcado (sin publicar) y muestra lo que responde tu API, incluido su mensaje de error si lo rechaza. Después borra el artículo de prueba en tu sistema.",
  'Internal link placeholders like [INTERNAL_LINK: …] stay in the text unless your system resolves them. Images from your computer are only sent as base64 in the body.':
    'Los marcadores de enlaces internos como [INTERNAL_LINK: …] se quedan en el texto salvo que tu sistema los resuelva. Las imágenes de tu ordenador solo se envían como base64 en el cuerpo.',
  Feature: 'Función',
  'Publish and update an article': 'Publicar y actualizar un artículo',
  'via the Shopify app': 'mediante la app de Shopify',
  'Send as draft': 'Enviar como borrador',
  'Schedule for later (also when your computer is off)':
    'Programar para más tarde (también con el ordenador apagado)',
  'if your API supports publish_date': 'si tu API admite publish_date',
  'Featured image from your computer': 'Imagen destacada desde tu ordenador',
  'as base64 in the body': 'como base64 en el cuerpo',
  'Images inside the article text': 'Imágenes dentro del texto del artículo',
  'web addresses only': 'solo direcciones web',
  'your API decides': 'decide tu API',
  'Internal link placeholders become real links':
    'Los marcadores de enlaces internos se convierten en enlaces reales',
  'FAQ with schema markup': 'FAQ con marcado schema',
  'sent as data': 'se envía como datos',
  'Links between the articles of a cluster': 'Enlaces entre los artículos de un clúster',
  'plugin, automatic': 'plugin, automático',
  'artisan command': 'comando artisan',
  'Liquid related-articles block': 'bloque Liquid de artículos relacionados',
  'Price updates for product articles': 'Actualización de precios de artículos de producto',
  'Translations to other language sites': 'Traducciones a sitios en otros idiomas',
  '+ Add keywords': '+ Añadir palabras clave',
  'Resend {n}': 'Reenviar {n}',
  'All statuses': 'Todos los estados',
  'Add keywords': 'Añadir palabras clave',
  general: 'general',
  product: 'producto',
  'Article template': 'Plantilla de artículo',
  'One per line: keyword or keyword | title':
    'Una por línea: palabra clave o palabra clave | título',
  'Publish dates are planned automatically (articles per day, excluded days). For clusters use Topics.':
    'Las fechas de publicación se planifican automáticamente (artículos por día, días excluidos). Para clústeres usa Temas.',
  'Add to queue': 'Añadir a la cola',
  'Connect a site first.': 'Conecta primero un sitio.',
  'The queue is empty.': 'La cola está vacía.',
  publish: 'publicación',
  'Write now': 'Escribir ahora',
  Approve: 'Aprobar',
  Reject: 'Rechazar',
  'What should be improved?': '¿Qué hay que mejorar?',
  'Rewriting…': 'Reescribiendo…',
  'No rewrites left: the brief was rejected': 'No quedan reescrituras: el briefing se ha rechazado',
  Rejected: 'Rechazado',
  'Queued again': 'De nuevo en la cola',
  'Queued for writing again': 'De nuevo en la cola para escribir',
  Brief: 'Briefing',
  'Secondary keywords (comma separated)': 'Palabras clave secundarias (separadas por comas)',
  'Chosen for this article': 'Elegida para este artículo',
  "From the topic's default": 'Predeterminada del tema',
  'Matched automatically by search intent': 'Elegida automáticamente por intención de búsqueda',
  'No template matches — the writer uses its standard structure.':
    'Ninguna plantilla encaja: el redactor usa su estructura estándar.',
  Instructions: 'Instrucciones',
  'retries {n}/{max}': 'reintentos {n}/{max}',
  'Pipeline progress': 'Progreso del pipeline',
  'Pipeline log': 'Registro del pipeline',
  'No articles yet. Generate one from the content queue.':
    'Aún no hay artículos. Genera uno desde la cola de contenido.',
  created: 'creado',
  'Delete this article?': '¿Eliminar este artículo?',
  'Edit article': 'Editar artículo',
  // The core's other refusals of article HTML: too large, no thread.
  'This HTML is larger than 6 MB, the most that can be checked safely at once. Shorten the article and try again.':
    'Este HTML ocupa más de 6 MB, lo máximo que se puede comprobar con seguridad de una vez. Acorta el artículo e inténtalo de nuevo.',
  'This HTML would be larger than 6 MB once checked, the most that can be stored: characters such as & and < in its text are stored written out (as &amp; and &lt;), which makes it longer. Shorten the article or that text and try again.':
    'Este HTML ocuparía más de 6 MB una vez comprobado, lo máximo que se puede guardar: los caracteres como & y < de su texto se guardan escritos como entidades (&amp; y &lt;), lo que lo alarga. Acorta el artículo o ese texto e inténtalo de nuevo.',
  'This HTML could not be checked now: other checks hold the memory it needs. Try again in a moment.':
    'Este HTML no se pudo comprobar ahora: otras comprobaciones ocupan la memoria que necesita. Vuelve a intentarlo en un momento.',
  'This HTML could not be checked now: no thread could be started to limit how long the check takes. Try again in a moment.':
    'Este HTML no se pudo comprobar ahora: no se pudo iniciar un hilo que limite cuánto dura la comprobación. Inténtalo de nuevo en un momento.',
  // The core's refusal of article HTML whose check would cost far more than its length.
  'This HTML is too complex to check safely: it would take far more time or memory than HTML of its length needs. Simplify deeply nested or repeated formatting and try again.':
    'Este HTML es demasiado complejo para comprobarlo con seguridad: requeriría mucho más tiempo o memoria de lo que necesita un HTML de esta longitud. Simplifica el formato muy anidado o repetido e inténtalo de nuevo.',
  'Approve & publish': 'Aprobar y publicar',
  'Send as draft to WordPress': 'Enviar como borrador a WordPress',
  'Publish as new post': 'Publicar como entrada nueva',
  'Schedule on site': 'Programar en el sitio',
  Publish: 'Publicar',
  'Publishing…': 'Publicando…',
  'The post was no longer on the site, so it was made again as post {id}.':
    'La entrada ya no estaba en el sitio, así que se ha creado de nuevo como entrada {id}.',
  'Sent to your site': 'Enviado a tu sitio',
  'Sending to WordPress as a draft…': 'Enviando a WordPress como borrador…',
  'Sent to WordPress as a draft': 'Enviado a WordPress como borrador',
  'Approved and published': 'Aprobado y publicado',
  Slug: 'Slug',
  'Publish date (empty = now)': 'Fecha de publicación (vacía = ahora)',
  'Meta title': 'Metatítulo',
  'Meta description': 'Metadescripción',
  cluster: 'clúster',
  'Search stock photos': 'Buscar fotos de stock',
  'Generate alt text': 'Generar texto alternativo',
  'Create missing images': 'Crear las imágenes que faltan',
  'Creating images…': 'Creando imágenes…',
  'No results': 'Sin resultados',
  'Featured image set': 'Imagen destacada establecida',
  'Featured image alt text': 'Texto alternativo de la imagen destacada',
  'Learn from this': 'Aprender de esto',
  '{n} new rule(s) learned': '{n} regla(s) nueva(s) aprendida(s)',
  'Re-check': 'Volver a comprobar',
  'Article text': 'Texto del artículo',
  Visual: 'Visual',
  'Translate now': 'Traducir ahora',
  'Translating in the background…': 'Traduciendo en segundo plano…',
  'This site has no language versions: nothing was translated. Add them in the site settings.':
    'Este sitio no tiene versiones de idioma: no se ha traducido nada. Añádelas en los ajustes del sitio.',
  'No translations yet. Add language versions in the site settings.':
    'Aún no hay traducciones. Añade versiones de idioma en los ajustes del sitio.',
  FAQ: 'FAQ',
  '+ Add': '+ Añadir',
  Question: 'Pregunta',
  Answer: 'Respuesta',
  Bold: 'Negrita',
  Italic: 'Cursiva',
  'Heading 2': 'Encabezado 2',
  'Heading 3': 'Encabezado 3',
  Paragraph: 'Párrafo',
  'Bulleted list': 'Lista con viñetas',
  'Numbered list': 'Lista numerada',
  'Add link': 'Añadir enlace',
  'Remove link': 'Quitar enlace',
  'Clear formatting': 'Borrar formato',
  Undo: 'Deshacer',
  Redo: 'Rehacer',
  'Link address (https://…)': 'Dirección del enlace (https://…)',
  // end Integrations, content queue and articles
  // frame: skip link and menus of secondary actions
  'Skip to main content': 'Ir al contenido principal',
  'More actions': 'Más acciones',
  // singular forms, example keywords and the file picker
  '{n} ad': '{n} anuncio',
  '{n} passage': '{n} pasaje',
  '{n} article': '{n} artículo',
  '{n} keyword': '{n} palabra clave',
  '{n} cluster': '{n} clúster',
  '{n} brief': '{n} brief',
  '{n} topic': '{n} tema',
  'From {min} to {max}': 'De {min} a {max}',
  '{field} must be a number from {min} to {max}': '{field} debe ser un número de {min} a {max}',
  '{field} must be a whole number from {min} to {max}':
    '{field} debe ser un número entero de {min} a {max}',
  '{field} must be a whole number of {min} or more':
    '{field} debe ser un número entero de {min} o más',
  'Days ahead': 'Días de antelación',
  'Quality threshold': 'Umbral de calidad',
  'External references per article': 'Referencias externas por artículo',
  'Automatic rewrites per article': 'Reescrituras automáticas por artículo',
  'Stored {n} passage': '{n} pasaje guardado',
  'crm software': 'software crm',
  'customer service tools': 'herramientas de atención al cliente',
  'Choose file…': 'Elige un archivo…',
  'No file chosen': 'Ningún archivo elegido',
  'This screen could not be loaded.': 'No se pudo cargar esta pantalla.',
  Reload: 'Volver a cargar',

  // The core's texts and the codes it stores, as screens show them
  'The field {field} is required': 'El campo {field} es obligatorio',
  'An entry with the same {fields} already exists': 'Ya existe una entrada con los mismos {fields}',
  'The field {field} refers to an entry that does not exist':
    'El campo {field} hace referencia a una entrada que no existe',
  'One of the fields {fields} refers to an entry that does not exist':
    'Uno de los campos {fields} hace referencia a una entrada que no existe',
  'This refers to an entry that does not exist': 'Esto hace referencia a una entrada que no existe',
  'Other entries still refer to this entry': 'Otras entradas todavía hacen referencia a esta',
  'This entry already exists': 'Esta entrada ya existe',
  'The database refused this change': 'La base de datos rechazó este cambio',
  'Quillory has not answered yet.': 'Quillory aún no ha respondido.',
  'Still busy with the previous one: press again once it has finished.':
    'Todavía ocupado con la anterior: vuelve a pulsar cuando haya terminado.',
  'Quillory could not be reached': 'No se puede conectar con Quillory',
  'Quillory ran out of memory for this request. Close other programs or try something smaller.':
    'Quillory se quedó sin memoria para esta solicitud. Cierra otros programas o prueba con algo más pequeño.',
  'Request failed with status {status}': 'La solicitud falló con el estado {status}',
  'invalid args `{key}` for command `{command}`: {reason}':
    'argumentos no válidos `{key}` para el comando `{command}`: {reason}',
  'Command {name} not found': 'Comando {name} no encontrado',
  'Command {name} not allowed by ACL': 'Comando {name} no permitido',
  'Request to {host} failed: {reason}': 'La solicitud a {host} falló: {reason}',
  'Refusing to fetch {url}: it leads to the local address {address}':
    'No se descarga {url}: lleva a la dirección local {address}',
  'Invalid URL: {url}': 'URL no válida: {url}',
  'Unknown site: {site}': 'Sitio desconocido: {site}',
  '{name} must be at most 255 characters': '{name} puede tener como máximo 255 caracteres',
  'every price look-up failed: {error}': 'fallaron todas las consultas de precios: {error}',
  'WordPress answered {status}: {reply}': 'WordPress respondió {status}: {reply}',
  'Pixabay HTTP {status}': 'Pixabay HTTP {status}',
  'Brief {n}: {error}': 'Brief {n}: {error}',
  '{step}: {error}': '{step}: {error}',
  'Amazon API rate limit exceeded. Please try again later.':
    'Se superó el límite de la API de Amazon. Inténtalo de nuevo más tarde.',
  'Bol.com API rate limit exceeded. Please try again later.':
    'Se superó el límite de la API de Bol.com. Inténtalo de nuevo más tarde.',
  'Add at least one brief.': 'Añade al menos un brief.',
  'At most 50 briefs per import.': 'Como máximo 50 briefs por importación.',
  'No credentials configured for this provider.':
    'No hay credenciales configuradas para este proveedor.',
  'CJ Affiliate returned an answer that cannot be read':
    'CJ Affiliate devolvió una respuesta que no se puede leer',
  'CJ Affiliate returned invalid JSON': 'CJ Affiliate devolvió JSON no válido',
  'Enter a search term.': 'Escribe un término de búsqueda.',
  'Search term too long.': 'El término de búsqueda es demasiado largo.',
  'Site not found.': 'Sitio no encontrado.',
  'Site not found': 'Sitio no encontrado',
  'site not found': 'sitio no encontrado',
  'Client ID is required.': 'El campo Client ID es obligatorio.',
  'Client Secret is required.': 'El campo Client Secret es obligatorio.',
  'Credential ID (Creators API) is required.':
    'El campo Credential ID (Creators API) es obligatorio.',
  'Credential Secret is required.': 'El campo Credential Secret es obligatorio.',
  'Partner Tag is required.': 'El campo Partner Tag es obligatorio.',
  'Customer ID is required.': 'El campo Customer ID es obligatorio.',
  'Passphrase is required.': 'El campo Passphrase es obligatorio.',
  'Username is required.': 'El campo Username es obligatorio.',
  'Password is required.': 'El campo Password es obligatorio.',
  'Publisher ID is required.': 'El campo Publisher ID es obligatorio.',
  'API Key is required.': 'El campo API Key es obligatorio.',
  'Personal Access Token is required.': 'El campo Personal Access Token es obligatorio.',
  'Company ID (CID) is required.': 'El campo Company ID (CID) es obligatorio.',
  'Client ID (App ID) is required.': 'El campo Client ID (App ID) es obligatorio.',
  'Client Secret (Cert ID) is required.': 'El campo Client Secret (Cert ID) es obligatorio.',
  'SID is required.': 'El campo SID es obligatorio.',
  'API Token is required.': 'El campo API Token es obligatorio.',
  'Access Token is required.': 'El campo Access Token es obligatorio.',
  'Campaign ID is required.': 'El campo Campaign ID es obligatorio.',
  'Account SID is required.': 'El campo Account SID es obligatorio.',
  'Auth Token is required.': 'El campo Auth Token es obligatorio.',
  'empty XML': 'XML vacío',
  'unbalanced XML': 'XML con etiquetas desequilibradas',
  'unterminated CDATA': 'CDATA sin cerrar',
  'unterminated tag': 'etiqueta sin cerrar',
  'GA4 property id is required.': 'El ID de propiedad de GA4 es obligatorio.',
  'Google returned no access token.': 'Google no devolvió ningún token de acceso.',
  'Invalid service account JSON: client_email is missing.':
    'JSON de la cuenta de servicio no válido: falta client_email.',
  'Invalid service account JSON: private_key is missing.':
    'JSON de la cuenta de servicio no válido: falta private_key.',
  'The credentials file is not valid JSON.': 'El archivo de credenciales no es JSON válido.',
  'The service account token_uri must be an https address.':
    'El token_uri de la cuenta de servicio debe ser una dirección https.',
  'cluster not found': 'clúster no encontrado',
  'Cluster not found': 'Clúster no encontrado',
  'Add a Claude or OpenAI key for picture texts in Settings':
    'Añade en Ajustes una clave de Claude o de OpenAI para los textos de las imágenes',
  'Add a Pixabay API key in Settings': 'Añade en Ajustes una clave de API de Pixabay',
  'Add an OpenAI or Pixabay key in Settings': 'Añade en Ajustes una clave de OpenAI o de Pixabay',
  'Article not found': 'Artículo no encontrado',
  'article not found': 'artículo no encontrado',
  'Could not download that image': 'No se pudo descargar esa imagen',
  'The article changed meanwhile; try again':
    'El artículo cambió mientras tanto; inténtalo de nuevo',
  'The model returned no alt text': 'El modelo no devolvió texto alternativo',
  'Pixabay answered with invalid JSON': 'Pixabay respondió con JSON no válido',
  'That address did not give a JPEG, PNG, GIF or WebP image':
    'Esa dirección no devolvió una imagen JPEG, PNG, GIF o WebP',
  'Only briefs pending approval can be approved':
    'Solo se pueden aprobar los briefs pendientes de aprobación',
  'Only briefs pending approval can be rejected':
    'Solo se pueden rechazar los briefs pendientes de aprobación',
  'Resending is disabled in Settings': 'El reenvío está desactivado en Ajustes',
  'Analytics sync is not available yet': 'La sincronización de analítica aún no está disponible',
  'Publishing is not available yet': 'La publicación aún no está disponible',
  'Cluster planning is not available yet': 'La planificación de clústeres aún no está disponible',
  'Invalid Base64': 'Base64 no válido',
  'PDF is larger than 10 MB': 'El PDF ocupa más de 10 MB',
  'Enter an API key first': 'Escribe primero una clave de API',
  'Document has no usable text': 'El documento no tiene texto utilizable',
  'bad embeddings response': 'respuesta no válida del servicio de embeddings',
  'Answer at least one question': 'Responde al menos una pregunta',
  'Fill in the domain': 'Escribe el dominio',
  'Fill in the domain first': 'Escribe primero el dominio',
  'Could not read that website. Check the domain, or fill in the answers by hand.':
    'No se pudo leer ese sitio web. Revisa el dominio o rellena las respuestas a mano.',
  'Give the variable a name': 'Dale un nombre a la variable',
  'The answer was too short to replace the article':
    'La respuesta era demasiado corta para sustituir el artículo',
  "The answer's content is not text": 'El contenido de la respuesta no es texto',
  "The answer's content is empty": 'El contenido de la respuesta está vacío',
  "The answer's title is not text": 'El título de la respuesta no es texto',
  "The answer's title is empty": 'El título de la respuesta está vacío',
  "The answer's excerpt is not text": 'El extracto de la respuesta no es texto',
  "The answer's excerpt is empty": 'El extracto de la respuesta está vacío',
  "The answer's slug is not text": 'El slug de la respuesta no es texto',
  "The answer's slug is empty": 'El slug de la respuesta está vacío',
  "The answer's meta title is not text": 'El metatítulo de la respuesta no es texto',
  "The answer's meta description is not text": 'La metadescripción de la respuesta no es texto',
  "The answer's FAQ is not a list of questions and answers":
    'Las preguntas frecuentes de la respuesta no son una lista de preguntas y respuestas',
  "The answer's FAQ is empty": 'Las preguntas frecuentes de la respuesta están vacías',
  'This step has no URL': 'Este paso no tiene URL',
  'This step has no prompt': 'Este paso no tiene prompt',
  'missing field `id`': 'falta el campo `id`',
  'missing field `type`': 'falta el campo `type`',
  'The model returned an empty or too short article':
    'El modelo devolvió un artículo vacío o demasiado corto',
  "The model's answer was cut off (the token limit was reached)":
    'La respuesta del modelo se cortó (se alcanzó el límite de tokens)',
  "The pipeline produced no article — it needs a 'Write the article' step":
    "La pipeline no produjo ningún artículo: necesita un paso 'Escribir el artículo'",
  'A category with that name exists': 'Ya existe una categoría con ese nombre',
  'Choose 3-50 articles': 'Elige entre 3 y 50 artículos',
  'Name is required': 'El nombre es obligatorio',
  'No pending briefs to optimise': 'No hay briefs pendientes que optimizar',
  'Suggestion not found': 'Sugerencia no encontrada',
  'Topic not found': 'Tema no encontrado',
  'topic not found': 'tema no encontrado',
  'All generated articles were duplicates of existing keywords':
    'Todos los artículos generados repetían palabras clave existentes',
  'No approved suggestions': 'No hay sugerencias aprobadas',
  'The model returned no list of cluster articles':
    'El modelo no devolvió ninguna lista de artículos del clúster',
  'The model returned no suggestions': 'El modelo no devolvió sugerencias',
  'The model returned no pillar article': 'El modelo no devolvió ningún artículo pilar',
  'Add at least one category first': 'Añade primero al menos una categoría',
  'The total article target is already reached': 'Ya se alcanzó el objetivo total de artículos',
  'Text could not be converted': 'No se pudo convertir el texto',
  'Text is too long': 'El texto es demasiado largo',
  'Out of memory': 'Memoria insuficiente',
  'The reply is not valid JSON': 'La respuesta no es JSON válido',
  'No extractable text in this PDF (scanned?)':
    'Este PDF no contiene texto extraíble (¿escaneado?)',
  'The PDF is protected by a password': 'El PDF está protegido con contraseña',
  'The PDF is too large': 'El PDF es demasiado grande',
  'The file is not a readable PDF': 'El archivo no es un PDF legible',
  'Stored secret cannot be read': 'No se puede leer el secreto guardado',
  'The private key could not be read': 'No se pudo leer la clave privada',
  'The private key could not be read (expected an RSA private key in PEM form)':
    'No se pudo leer la clave privada (se esperaba una clave privada RSA en formato PEM)',
  'The private key is not an RSA key': 'La clave privada no es una clave RSA',
  'Add at least one product name': 'Añade al menos un nombre de producto',
  'Category not found for this site': 'No se encontró la categoría para este sitio',
  'Focus keyword is required (max 255 characters)':
    'La palabra clave principal es obligatoria (máx. 255 caracteres)',
  'Title is required (max 500 characters)': 'El título es obligatorio (máx. 500 caracteres)',
  'its links were edited while their prices were looked up':
    'sus enlaces se editaron mientras se consultaban sus precios',
  'site has no WordPress URL': 'el sitio no tiene URL de WordPress',
  'the site has no API key': 'el sitio no tiene clave de API',
  'Brief not found': 'Brief no encontrado',
  'brief not found': 'brief no encontrado',
  'Give the template a name': 'Dale un nombre a la plantilla',
  'Template not found': 'Plantilla no encontrada',
  'Unknown integration': 'Integración desconocida',
  'The request body template is empty': 'La plantilla del cuerpo de la solicitud está vacía',
  'The articles changed during the export': 'Los artículos cambiaron durante la exportación',
  'Target site URL is missing': 'Falta la URL del sitio de destino',
  'The model returned no translated content': 'El modelo no devolvió contenido traducido',
  'The article pipeline has no write step': 'La pipeline de artículos no tiene paso de escritura',
  'The model returned no usable instructions': 'El modelo no devolvió instrucciones utilizables',
  'There are no active lessons to distil yet': 'Todavía no hay lecciones activas que resumir',
  'Version not found': 'Versión no encontrada',
  'Write the rule as a short instruction': 'Escribe la regla como una instrucción breve',
  'no JSON object found': 'no se encontró ningún objeto JSON',
  'rewrite returned no content': 'la reescritura no devolvió contenido',
  'A seed keyword can be at most 100 characters':
    'Una palabra clave semilla puede tener como máximo 100 caracteres',
  'Enter 1 to 5 seed keywords': 'Escribe de 1 a 5 palabras clave semilla',
  'Language and country are required (max 5 characters)':
    'El idioma y el país son obligatorios (máx. 5 caracteres)',
  'Session not found': 'Sesión no encontrada',
  'session not found': 'sesión no encontrada',
  'This session is still running': 'Esta sesión todavía está en curso',
  'Invalid clustering response from the AI model':
    'Respuesta de agrupación no válida del modelo de IA',
  'Cluster size must be between 2 and 100': 'El tamaño del clúster debe estar entre 2 y 100',
  'Minimum cluster size is larger than the maximum':
    'El tamaño mínimo del clúster es mayor que el máximo',
  'This cluster was already promoted': 'Este clúster ya se promovió',
  'The update package is too large': 'El paquete de actualización es demasiado grande',
  'The update public key could not be read': 'No se pudo leer la clave pública de actualizaciones',
  'The update server restarted the download': 'El servidor de actualizaciones reinició la descarga',
  'The update server sent an invalid part of the package':
    'El servidor de actualizaciones envió una parte no válida del paquete',
  'The update was signed with a different key': 'La actualización se firmó con otra clave',
  "The update's signature uses an unknown algorithm":
    'La firma de la actualización usa un algoritmo desconocido',
  "The update's signature could not be read": 'No se pudo leer la firma de la actualización',
  "The update's signature is not valid": 'La firma de la actualización no es válida',
  "The update's signature does not name version {version} for {platform}":
    'La firma de la actualización no menciona la versión {version} para {platform}',
  'No answer kept before a restart waits for this brief.':
    'Ninguna respuesta guardada antes de un reinicio espera a este brief.',
  'GA4 is not connected for this site.': 'GA4 no está conectado para este sitio.',
  'Updater does not have any endpoints set.':
    'No hay ninguna dirección configurada para buscar actualizaciones.',
  'update endpoint did not respond with a successful status code':
    'el servidor de actualizaciones no respondió con un estado correcto',
  'Missing id': 'Falta el id',
  'This site has published articles and cannot be removed':
    'Este sitio tiene artículos publicados y no se puede eliminar',
  seed: 'semilla',
  autosuggest: 'autosugerencia',
  'serper related': 'Serper: relacionadas',
  'serper paa': 'Serper: People Also Ask',
  'not configured': 'no configurado',
  empty: 'vacío',
  ok: 'correcto',
  'No images were missing; none were created.': 'No faltaba ninguna imagen; no se creó ninguna.',
  'one article\u0004Approved': 'Aprobado',
  'WordPress status\u0004Published': 'Publicada',
  // What an action the user has left did not do.
  'The {network} credentials for {site} were not saved':
    'Las credenciales de {network} para {site} no se han guardado',
  'The {network} credentials for {site} were not removed':
    'Las credenciales de {network} para {site} no se han eliminado',
  '{network} was not made the default network of {site}':
    '{network} no se ha convertido en la red predeterminada de {site}',
  'The briefs for {site} were not created': 'Los briefings para {site} no se han creado',
  'The analytics sync for {site} did not start':
    'La sincronización de analítica de {site} no se ha iniciado',
  'Google Analytics for {site} was not disconnected':
    'Google Analytics de {site} no se ha desconectado',
  'Google Analytics for {site} was not connected': 'Google Analytics de {site} no se ha conectado',
  'The ROI settings for {site} were not saved': 'Los ajustes de ROI de {site} no se han guardado',
  'The featured image of "{title}" was not set':
    'La imagen destacada de "{title}" no se ha establecido',
  'The alt text of the featured image of "{title}" was not written':
    'El texto alternativo de la imagen destacada de "{title}" no se ha escrito',
  'The missing images of "{title}" were not created':
    'Las imágenes que faltaban de "{title}" no se han creado',
  'No rules were learned from "{title}"': 'No se han aprendido reglas de "{title}"',
  'The quality of "{title}" was not checked again':
    'La calidad de "{title}" no se ha vuelto a comprobar',
  '"{title}" was not translated': '"{title}" no se ha traducido',
  'The template was not applied to the cluster "{name}"':
    'La plantilla no se ha aplicado al clúster "{name}"',
  'The plug-in was not saved': 'El plugin no se ha guardado',
  'Automatic learning was not switched': 'El aprendizaje automático no se ha cambiado',
  'No improvement was suggested for {site}': 'No se ha sugerido ninguna mejora para {site}',
  'The suggestion for {site} was not decided': 'No se ha decidido sobre la sugerencia para {site}',
  'The pipeline change for {site} was not rolled back':
    'El cambio del pipeline de {site} no se ha revertido',
  'The rule for {site} was not added': 'La regla para {site} no se ha añadido',
  'The rule "{rule}" was not changed': 'La regla "{rule}" no se ha cambiado',
  '{kind} of {site}': '{kind} de {site}',
  'The documents for {place} were not all added':
    'No se han añadido todos los documentos para {place}',
  'The pasted text for {place} was not stored': 'El texto pegado para {place} no se ha guardado',
  'The document "{name}" of {place} was not deleted':
    'El documento "{name}" de {place} no se ha eliminado',
  'The {kind} pipeline for {site}': 'El pipeline ({kind}) de {site}',
  '{list} was not saved': '{list} no se ha guardado',
  '{list} was not reset': '{list} no se ha restablecido',
  'The prices were not checked': 'Los precios no se han comprobado',
  'The product page "{title}" was not created': 'La página de producto "{title}" no se ha creado',
  'The briefs for {site} were not added': 'Los briefings para {site} no se han añadido',
  'The template of the brief "{title}" was not changed':
    'La plantilla del briefing "{title}" no se ha cambiado',
  'The brief "{title}" was not saved': 'El briefing "{title}" no se ha guardado',
  'The briefs were not queued for writing again': 'Los briefings no se han vuelto a poner en cola',
  'The keyword research for {seeds} was not started':
    'La investigación de palabras clave para {seeds} no se ha iniciado',
  'The keyword research for {seeds} was not deleted':
    'La investigación de palabras clave para {seeds} no se ha eliminado',
  'The cluster "{name}" was not made a topic': 'El clúster "{name}" no se ha convertido en un tema',
  'The settings were not saved': 'Los ajustes no se han guardado',
  'Some values of the save that failed were not put back':
    'Algunos valores del guardado fallido no se han restaurado',
  'You have typed other values there since.': 'Desde entonces has escrito otros valores ahí.',
  'Its screen was closed before it was sent.': 'Su pantalla se cerró antes de enviarlo.',
  'The site {site} was not saved': 'El sitio {site} no se ha guardado',
  'The template "{name}" was not deleted': 'La plantilla "{name}" no se ha eliminado',
  'The template "{name}" was not saved': 'La plantilla "{name}" no se ha guardado',
  'The change to the topic "{name}" was not made': 'El cambio del tema "{name}" no se ha realizado',
  'The status of the suggestion "{title}" was not saved':
    'El estado de la sugerencia "{title}" no se ha guardado',
  'No topic ideas were generated for {site}': 'No se han generado ideas de temas para {site}',
  'The topic ideas for {site} were not discarded':
    'Las ideas de temas para {site} no se han descartado',
  'Could not read the service account private key: {error}':
    'No se pudo leer la clave privada de la cuenta de servicio: {error}',
  'The target site made the translation at {url} but named no id for it, so an update would make a second post there. It is not sent again. If that post is no longer there, use "Publish as new post" beside this language.':
    'El sitio de destino creó la traducción en {url} pero no indicó su id, así que una actualización crearía allí una segunda entrada. No se vuelve a enviar. Si esa entrada ya no está, usa "Publicar como entrada nueva" junto a este idioma.',
  'The last create sent to your API got no answer, so it may have made the post: check your site. Nothing was sent again. If no post was made, press "Publish as new post" in the article.':
    'La última creación enviada a tu API no obtuvo respuesta, así que puede que haya creado la entrada: revisa tu sitio. No se ha vuelto a enviar nada. Si no se creó ninguna entrada, pulsa "Publicar como entrada nueva" en el artículo.',
  'The last create of this translation sent to your API got no answer, so it may have made the post: check the target site. Nothing was sent again. If no post was made, press "Publish as new post" beside this language.':
    'La última creación de esta traducción enviada a tu API no obtuvo respuesta, así que puede que haya creado la entrada: revisa el sitio de destino. No se ha vuelto a enviar nada. Si no se creó ninguna entrada, pulsa "Publicar como entrada nueva" junto a este idioma.',
  'JWT signing failed: {error}': 'No se pudo firmar el JWT: {error}',
  'The request body template is not valid JSON: {error}':
    'La plantilla del cuerpo de la solicitud no es un JSON válido: {error}',
  'The update to version {v} was not installed':
    'La actualización a la versión {v} no se ha instalado',
  'Delete {title}': 'Eliminar {title}',
  'Remove {title}': 'Quitar {title}',
  Failures: 'Fallos',
  'The article "{title}" was not saved': 'El artículo "{title}" no se ha guardado',
  'Quality checked again: score {score}': 'Calidad comprobada de nuevo: puntuación {score}',
  'The article "{title}" was not deleted': 'El artículo "{title}" no se ha eliminado',
  'The category "{name}" was not added to {site}':
    'La categoría "{name}" no se ha añadido a {site}',
  'The categories file was not imported into {site}':
    'El archivo de categorías no se ha importado en {site}',
  'The category "{name}" was not deleted': 'La categoría "{name}" no se ha eliminado',
  '"{title}" was not sent for writing': '"{title}" no se ha enviado a redactar',
  '"{title}" was not approved': '"{title}" no se ha aprobado',
  '"{title}" was not sent back for a rewrite': '"{title}" no se ha devuelto para reescribir',
  '"{title}" was not rejected': '"{title}" no se ha rechazado',
  '"{title}" was not queued again': '"{title}" no se ha vuelto a poner en cola',
  '"{title}" was not deleted': '"{title}" no se ha eliminado',
  'The keywords of {site} were not optimised': 'Las palabras clave de {site} no se han optimizado',
  'The site {site} was not removed': 'El sitio {site} no se ha eliminado',
  'The topic idea "{idea}" was not saved': 'La idea de tema "{idea}" no se ha guardado',
  'The cluster for the idea "{idea}" was not started':
    'El clúster de la idea "{idea}" no se ha iniciado',
  'The job for the topic "{topic}" did not start': 'La tarea del tema "{topic}" no se ha iniciado',
};
