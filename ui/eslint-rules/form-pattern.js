// Typed work on a screen is kept by the form pattern (`useForm`, `useDraft`): it alone knows
// that what a save has on its way is not unsaved, and keeps a save that failed after the user
// left as unsaved work. A screen that asks about unsaved changes itself, or files failed saves
// by hand, loses one of those.

// What only the form pattern itself uses.
const OWN = new Set(['useUnsavedChanges', 'keepFailed', 'withFailedSave', 'takeFailed']);

export default {
  meta: {
    type: 'problem',
    docs: { description: 'Screens keep typed work through useForm or useDraft' },
    messages: {
      own:
        "`{{name}}` is the form pattern's own: keep typed work with `useForm` (a stored " +
        'record) or `useDraft` (a new entry), and leave with their `guard` or `drop`',
    },
    schema: [],
  },
  create(context) {
    const report = (node, name) => context.report({ node, messageId: 'own', data: { name } });
    return {
      ImportSpecifier(node) {
        const name =
          node.imported.type === 'Identifier' ? node.imported.name : String(node.imported.value);
        if (OWN.has(name)) report(node, name);
      },
      // Reached another way (a namespace import: `frame.useUnsavedChanges(...)`).
      CallExpression(node) {
        const callee = node.callee;
        if (callee.type === 'MemberExpression' && !callee.computed) {
          if (callee.property.type === 'Identifier' && OWN.has(callee.property.name))
            report(node, callee.property.name);
        }
      },
    };
  },
};
