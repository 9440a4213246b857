// Screens and shared pieces reach the core only through the load and action hooks, so every
// load shows loading, failure and lateness, and every action its busy state and failure: a
// use of the bridge's `api`, `call` or `bridge` must lie inside the sender given to one of
// them (their first argument, or the `loader` of an `Opening` window).

const HOOKS = new Set(['useLiveData', 'useScopedData', 'useStored', 'useForm', 'useAction']);
const WINDOWS = new Set(['Opening']);
const GUARDED = new Set(['api', 'call', 'bridge', 'setBridge']);

function fromBridge(source) {
  return /(^|\/)bridge(\/[^/]+)?$/.test(source);
}

function calleeName(callee) {
  if (callee.type === 'Identifier') return callee.name;
  if (callee.type === 'MemberExpression' && callee.property.type === 'Identifier')
    return callee.property.name;
  return '';
}

// Whether `node` lies in a hook's sender or a window's loader.
function insideHook(node) {
  for (let child = node, parent = node.parent; parent; child = parent, parent = parent.parent) {
    if (
      parent.type === 'CallExpression' &&
      HOOKS.has(calleeName(parent.callee)) &&
      parent.arguments[0] === child
    )
      return true;
    if (
      parent.type === 'JSXAttribute' &&
      parent.name.name === 'loader' &&
      parent.parent.type === 'JSXOpeningElement' &&
      parent.parent.name.type === 'JSXIdentifier' &&
      WINDOWS.has(parent.parent.name.name)
    )
      return true;
  }
  return false;
}

export default {
  meta: {
    type: 'problem',
    docs: { description: 'The core is reached only through the load and action hooks' },
    messages: {
      direct:
        '`{{name}}` is used outside the load and action hooks: send it from useLiveData, ' +
        'useScopedData, useStored, useForm, an Opening loader or useAction',
    },
    schema: [],
  },
  create(context) {
    return {
      ImportDeclaration(node) {
        if (node.importKind === 'type' || !fromBridge(String(node.source.value))) return;
        for (const specifier of node.specifiers) {
          if (specifier.type !== 'ImportSpecifier' || specifier.importKind === 'type') continue;
          const imported = specifier.imported.name ?? specifier.imported.value;
          if (!GUARDED.has(imported)) continue;
          for (const variable of context.sourceCode.getDeclaredVariables(specifier))
            for (const reference of variable.references)
              if (!insideHook(reference.identifier))
                context.report({
                  node: reference.identifier,
                  messageId: 'direct',
                  data: { name: imported },
                });
        }
        // A namespace import would hand out the bridge under another name.
        for (const specifier of node.specifiers)
          if (specifier.type === 'ImportNamespaceSpecifier')
            context.report({ node: specifier, messageId: 'direct', data: { name: '*' } });
      },
    };
  },
};
