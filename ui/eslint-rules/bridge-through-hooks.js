// Screens and shared pieces reach the core only through the load and action hooks, so every
// load shows loading, failure and lateness, and every action its busy state and failure: a
// use of the bridge's `api`, `call` or `bridge` must lie inside the sender given to one of
// them (their first argument, or the `loader` of an `Opening` window), and run while the
// sender runs: a timer or listener set up there would send after the hook has settled.
// Handing the bridge on (a re-export, `export *`, a dynamic import) would let another module
// use it under a name this rule does not follow, so those are refused outright.

const HOOKS = new Set(['useLiveData', 'useScopedData', 'useStored', 'useForm', 'useAction']);
const WINDOWS = new Set(['Opening']);
const GUARDED = new Set(['api', 'call', 'bridge', 'setBridge']);
// Calls that keep a function to run later, after the sender has answered.
const DEFERRING = new Set([
  'setTimeout',
  'setInterval',
  'requestAnimationFrame',
  'requestIdleCallback',
  'queueMicrotask',
  'addEventListener',
  'subscribe',
  'observe',
  'listen',
  'on',
  'once',
]);
const FUNCTIONS = new Set(['ArrowFunctionExpression', 'FunctionExpression', 'FunctionDeclaration']);

function fromBridge(source) {
  return /(^|\/)bridge(\/[^/]+)?$/.test(source);
}

function calleeName(callee) {
  if (callee.type === 'Identifier') return callee.name;
  if (callee.type === 'MemberExpression' && callee.property.type === 'Identifier')
    return callee.property.name;
  return '';
}

// Whether `child` is the sender of `parent`: a hook's first argument or a window's loader.
function sends(parent, child) {
  if (parent.type === 'CallExpression')
    return HOOKS.has(calleeName(parent.callee)) && parent.arguments[0] === child;
  return (
    parent.type === 'JSXAttribute' &&
    parent.name.name === 'loader' &&
    parent.parent.type === 'JSXOpeningElement' &&
    parent.parent.name.type === 'JSXIdentifier' &&
    WINDOWS.has(parent.parent.name.name)
  );
}

// Whether a call keeps the function `arg` it is handed to run it later (a promise's executor
// runs at once).
function keeps(call, arg) {
  if (call.type === 'NewExpression')
    return call.arguments.includes(arg) && calleeName(call.callee) !== 'Promise';
  return (
    call.type === 'CallExpression' &&
    call.arguments.includes(arg) &&
    DEFERRING.has(calleeName(call.callee))
  );
}

// Whether `fn` (a function inside a sender) is kept to run later: handed to a timer or a
// listener, set as an `on…` handler, or named and then handed on so.
function deferred(fn, sourceCode) {
  const parent = fn.parent;
  if (keeps(parent, fn)) return true;
  if (parent.type === 'AssignmentExpression' && parent.right === fn)
    return parent.left.type === 'MemberExpression';
  const named =
    parent.type === 'VariableDeclarator' && parent.init === fn
      ? sourceCode.getDeclaredVariables(parent)
      : fn.type === 'FunctionDeclaration'
        ? sourceCode.getDeclaredVariables(fn)
        : [];
  return named.some(
    (variable) =>
      variable.defs.some((d) => d.type === 'FunctionName' || d.type === 'Variable') &&
      variable.references.some((reference) => {
        const use = reference.identifier;
        const call = use.parent;
        return (
          keeps(call, use) ||
          (call.type === 'AssignmentExpression' &&
            call.right === use &&
            call.left.type === 'MemberExpression')
        );
      }),
  );
}

// Whether `node` lies in a hook's sender or a window's loader, and runs while it runs.
function insideHook(node, sourceCode) {
  for (let child = node, parent = node.parent; parent; child = parent, parent = parent.parent) {
    if (sends(parent, child)) return true;
    if (FUNCTIONS.has(child.type) && deferred(child, sourceCode)) return false;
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
      handedOn:
        'The bridge is handed on ({{how}}): import `api` or `call` where it is sent, inside a ' +
        'load or action hook',
    },
    schema: [],
  },
  create(context) {
    const sourceCode = context.sourceCode;
    return {
      ImportDeclaration(node) {
        if (node.importKind === 'type' || !fromBridge(String(node.source.value))) return;
        for (const specifier of node.specifiers) {
          if (specifier.type !== 'ImportSpecifier' || specifier.importKind === 'type') continue;
          const imported = specifier.imported.name ?? specifier.imported.value;
          if (!GUARDED.has(imported)) continue;
          for (const variable of sourceCode.getDeclaredVariables(specifier))
            for (const reference of variable.references)
              if (!insideHook(reference.identifier, sourceCode))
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
      ExportNamedDeclaration(node) {
        if (node.exportKind === 'type' || !node.source || !fromBridge(String(node.source.value)))
          return;
        for (const specifier of node.specifiers) {
          if (specifier.exportKind === 'type') continue;
          const local = specifier.local.name ?? specifier.local.value;
          if (GUARDED.has(local))
            context.report({ node: specifier, messageId: 'handedOn', data: { how: local } });
        }
      },
      ExportAllDeclaration(node) {
        if (node.exportKind === 'type' || !fromBridge(String(node.source.value))) return;
        context.report({ node, messageId: 'handedOn', data: { how: 'export *' } });
      },
      ImportExpression(node) {
        // Only a literal path is judged: a computed one cannot be told from any other module.
        const path =
          node.source.type === 'Literal'
            ? String(node.source.value)
            : node.source.type === 'TemplateLiteral' && node.source.expressions.length === 0
              ? node.source.quasis[0].value.cooked
              : '';
        if (fromBridge(path))
          context.report({ node, messageId: 'handedOn', data: { how: 'import()' } });
      },
    };
  },
};
