// Draws a few pictures with Java2D through the FreeHEP SWF driver (Debian's
// libfreehep-graphicsio-swf-java), an SWF writer independent of ours: solid
// and gradient fills, strokes, curves, transparency, text and clipping.
// Run by make_real_world_swfs.sh.
import java.awt.*;
import java.awt.geom.*;
import java.io.*;
import org.freehep.graphicsio.swf.SWFGraphics2D;

public class MakeFreehepSwf {
    interface Picture { void draw(Graphics2D g); }

    static void write(String name, Picture picture) throws IOException {
        SWFGraphics2D g = new SWFGraphics2D(new File(name), new Dimension(200, 150));
        g.startExport();
        picture.draw(g);
        g.endExport();
    }

    public static void main(String[] args) throws IOException {
        write("freehep_shapes.swf", g -> {
            g.setColor(Color.RED);
            g.fillRect(10, 10, 80, 60);
            g.setColor(new Color(0, 0, 255, 128));
            g.fill(new Ellipse2D.Double(50, 40, 100, 80));
            g.setStroke(new BasicStroke(4, BasicStroke.CAP_ROUND, BasicStroke.JOIN_MITER));
            g.setColor(Color.GREEN);
            g.draw(new QuadCurve2D.Double(10, 140, 100, 0, 190, 140));
        });
        write("freehep_gradient_text.swf", g -> {
            g.setPaint(new GradientPaint(0, 0, Color.YELLOW, 200, 0, Color.MAGENTA));
            g.fill(new RoundRectangle2D.Double(5, 5, 190, 90, 20, 20));
            g.setColor(Color.BLACK);
            g.setFont(new Font(Font.SANS_SERIF, Font.BOLD, 20));
            g.drawString("Zavra", 40, 60);
        });
        write("freehep_clip_transform.swf", g -> {
            g.clip(new Ellipse2D.Double(20, 20, 160, 110));
            g.rotate(0.3, 100, 75);
            for (int i = 0; i < 10; ++i) {
                g.setColor(new Color(25 * i, 255 - 25 * i, 128));
                g.fillRect(i * 20, 0, 20, 150);
            }
        });
    }
}
